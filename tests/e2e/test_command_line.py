"""`tapmint --start` and `--stop` in an X11 session: the commands reach the running instance over
a session bus of the test's own, beside its key grabs."""

import os
import subprocess
import time
import unittest

from harness import Desktop, Installed, wait_until

BINARY = os.environ.get("TAPMINT_BINARY", "")


class CommandLineTest(unittest.TestCase):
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
        self.assertEqual(self.command("--stop").returncode, 0)
        wait_until(lambda: time.monotonic() - max(self.target.presses() or [0]) > 0.4, 5)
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


if __name__ == "__main__":
    unittest.main()
