"""`tapmint --start` and `--stop` in an X11 session: the commands reach the running instance over
a session bus of the test's own, beside its key grabs."""

import os
import subprocess
import time
import unittest

from harness import Desktop, Installed, wait_until
from test_linux import TITLE, TapmintTest

BINARY = os.environ.get("TAPMINT_BINARY", "")


class CommandLineTest(TapmintTest):
    """The X11 desktop of the other tests, with a session bus of its own."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        bus = self.desktop.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                  f"--address=unix:path={self.desktop.tmp}/bus",
                                  "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.desktop.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.target = self.desktop.start_target()

    def command(self, *args):
        return subprocess.run([BINARY, *args], env=self.desktop.env, capture_output=True,
                              text=True, timeout=30)

    def test_start_and_stop_reach_the_running_instance(self):
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        process = self.desktop.spawn([app.path], stderr=subprocess.DEVNULL)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        started = time.monotonic()
        self.assertEqual(self.command("--start").returncode, 0)
        time.sleep(0.7)
        stopped = time.monotonic()
        self.assertEqual(self.command("--stop").returncode, 0)
        self.marker_after(stopped + 0.6)
        presses = self.target.presses()
        self.assertGreaterEqual(len(presses), 4)
        self.assertTrue(0.15 <= presses[0] - started <= 0.5, presses[0] - started)
        self.assertTrue(wait_until(lambda: self.desktop.window_name(window) == str(len(presses)),
                                   3))
        # The window closed, the commands find no instance: one line each, exit code 1.
        self.desktop.close_window(window)
        self.assertEqual(process.wait(5), 0)
        for command in ("--start", "--stop"):
            result = self.command(command)
            self.assertEqual((result.returncode, len(result.stderr.splitlines())), (1, 1),
                             result.stderr)

    def test_stop_ends_a_run_begun_while_a_start_up_box_is_open(self):
        # Another client holds Ctrl+F11, so "1 failed!" stands before the stop key is registered;
        # the command line already takes the start.
        holder = self.desktop.spawn([os.path.join(self.desktop.helpers, "grab_keys"), "F11"],
                                    stdout=subprocess.PIPE, text=True)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        process = self.desktop.spawn([app.path], stderr=subprocess.DEVNULL)
        box = self.desktop.wait_window(f"^{TITLE}$", pid=process.pid)
        self.assertEqual(self.command("--start").returncode, 0)
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= 3, 5))
        stop = self.command("--stop")
        stopped = time.monotonic()
        self.assertEqual((stop.returncode, stop.stderr), (0, ""))
        self.marker_after(stopped + 0.6)
        presses = self.target.presses()
        # The tick already pending when the stop came still clicks once, a period later.
        self.assertLessEqual(len([t for t in presses if t > stopped]), 1, presses)
        self.desktop.focus(box)
        self.desktop.key("Return")
        # The window comes up titled with the count of the run that went on behind the box.
        self.desktop.wait_window(f"^{len(presses)}$", pid=process.pid)
        self.assertEqual(len(self.target.presses()), len(presses))


if __name__ == "__main__":
    unittest.main()
