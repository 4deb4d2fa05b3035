"""End-to-end tests of the Linux build in GNOME Shell 43 (Debian 12's, on its headless backend):
the real tapmint, natively on Wayland, clicking through the RemoteDesktop portal, version 1,
which asks the user at every start; GNOME 43 has no GlobalShortcuts portal, so the hot keys are
`tapmint --start` and `--stop`, as a custom shortcut of GNOME's keyboard settings runs them.
Key presses and pointer moves go through mutter's own input pipeline, since headless mutter has
no input devices of its own."""

import os
import re
import subprocess
import threading
import time
import unittest

from harness import Installed, median_interval, stored, wait_until
from wayland_harness import GnomeShell

BINARY = os.environ.get("TAPMINT_BINARY", "")
DESIGN_TITLE = "Pallimor--《Oskeru……编制》"
TITLE = "tapmint"
# A point of the maximized click target that neither tapmint's window (top left) nor the
# portal's dialog (in the middle) covers.
TARGET_POINT = (1000, 600)
# The key reaches tapmint through a new `tapmint --start` process, which loads Qt and connects to
# the session bus.
COMMAND_LATENCY = 0.25
# The WM classes of the desktop's dialogs: its portal's, and GNOME Settings' for shortcuts.
DIALOG_CLASSES = "portal|GlobalShortcutsProvider"


class GnomeTests:
    """The tests of every GNOME, with one shell for the class; each test starts tapmint anew, as a
    user would."""

    SYSTEM_ROOT = None
    NAME = "GNOME 43"

    @classmethod
    def setUpClass(cls):
        cls.shell = GnomeShell(cls.SYSTEM_ROOT)
        cls.target = cls.shell.start_target()
        # The buttons that reach mutter from the portal, for what the desktop took.
        cls.monitor = cls.shell.spawn(
            ["dbus-monitor", "--session", "type='method_call',interface="
             "'org.gnome.Mutter.RemoteDesktop.Session',member='NotifyPointerButton'"],
            stdout=subprocess.PIPE, text=True)
        cls.monitored = []
        threading.Thread(target=cls._read_monitor, daemon=True).start()

    @classmethod
    def _read_monitor(cls):
        for line in cls.monitor.stdout:
            if line.strip() == "boolean true":
                cls.monitored.append(time.monotonic())

    def desktop_presses(self):
        return len(self.monitored)

    @classmethod
    def tearDownClass(cls):
        cls.shell.close()

    def setUp(self):
        with self.target.lock:
            self.target.events.clear()

    def launch(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.shell.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, process)
        return process

    def portal_dialog(self, timeout=20):
        """Waits for a window of GNOME's portal (its dialogs), and says whether one came."""
        return wait_until(lambda: [w for w in self.shell.windows()
                                   if re.search(DIALOG_CLASSES, w[2] or "")], timeout)

    def answer_dialogs(self, approve=True):
        """Answers the desktop's questions of a first start as the user would; returns how many
        there were."""
        answered = 0
        while self.portal_dialog(5 if answered else 20):
            # One key a moment, as a user types them: GTK moves the focus on its next frame.
            for keys in (("tab",), ("space",), ("alt", "s") if approve else ("escape",)):
                self.focus_dialog()
                self.shell.key(*keys)  # to "Allow remote interaction", turn it on, "Share"
                time.sleep(0.3)
            answered += 1
            if not wait_until(lambda: not self.portal_dialog(0.1), 5):
                raise AssertionError(f"the dialog stayed: {self.shell.windows()}")
        return answered

    def focus_dialog(self):
        """The dialog has no parent window that the shell knows of, so tapmint's own window, coming
        up at the same moment, may take the focus from it: the user clicks it again."""
        self.shell.leave_overview()
        focused = wait_until(lambda: self.shell.eval(
            "let d = global.get_window_actors().map(a => a.meta_window).filter(w => "
            f"/{DIALOG_CLASSES}/.test(w.get_wm_class() || '')).pop(); "
            "if (d && !d.has_focus()) d.activate(global.get_current_time()); "
            "d ? d.has_focus() : false"), 5)
        if not focused:
            raise AssertionError(f"the dialog does not take the focus: {self.shell.windows()}")
        time.sleep(0.2)

    def start(self, settings=None, dialogs=1):
        process = self.launch(settings)
        self.wait_window(process.pid, DESIGN_TITLE)
        self.assertEqual(self.answer_dialogs(), dialogs)
        self.shell.move_pointer(*TARGET_POINT)
        return process

    def wait_window(self, pid, title, timeout=20):
        if not wait_until(lambda: title in [w[1] for w in self.shell.windows(pid)], timeout):
            raise AssertionError(f"no window {title!r} of {pid}: {self.shell.windows()}")

    def end(self, process):
        if process.poll() is None:
            self.shell.close_windows(process.pid)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def title(self, pid):
        titles = [w[1] for w in self.shell.windows(pid)]
        return titles[0] if titles else None

    def command(self, name):
        at = time.monotonic()
        result = self.shell.run([BINARY, f"--{name}"])
        self.assertEqual(result.returncode, 0, result.stderr)
        return at

    def run_for(self, seconds):
        started = self.command("start")
        time.sleep(seconds)
        stopped = self.command("stop")
        wait_until(lambda: time.monotonic() - max(self.target.presses() or [stopped]) > 0.4, 5)
        return started, stopped

    def check_run(self, pid, rate, seconds):
        desktop_before = self.desktop_presses()
        started, stopped = self.run_for(seconds)
        presses = self.target.presses()
        period = 1.0 / rate
        self.assertGreaterEqual(len(presses), int(seconds * rate * 0.5), len(presses))
        self.assertTrue(0.15 <= presses[0] - started <= 0.2 + COMMAND_LATENCY + 0.35,
                        presses[0] - started)
        self.assertAlmostEqual(median_interval(presses), period, delta=period * 0.2)
        self.assertEqual(len(self.target.releases()), len(presses))
        self.assertLess(presses[-1], stopped + COMMAND_LATENCY + period + 0.75)
        time.sleep(0.3)
        self.assertEqual(len(self.target.presses()), len(presses))
        self.check_count(pid, len(presses), self.desktop_presses() - desktop_before)
        return started, presses

    def check_count(self, pid, received, taken_by_desktop):
        """No click is counted that the target did not receive."""
        self.assertTrue(wait_until(lambda: self.title(pid) == str(received), 3),
                        (self.title(pid), received))

    def test_rates_10_and_100_click_at_the_period_and_the_title_counts(self):
        for rate in (100, 10):
            with self.subTest(rate=rate):
                process = self.start(stored(str(rate)))
                started, presses = self.check_run(process.pid, rate, 1.0)
                print(f"{self.NAME} rate {rate}: {len(presses)} clicks, first after "
                      f"{presses[0] - started:.3f} s, median period "
                      f"{median_interval(presses) * 1000:.2f} ms")
                self.end(process)
                with self.target.lock:
                    self.target.events.clear()

    def test_stop_within_200ms_of_start_gives_the_pending_click_only(self):
        process = self.start()
        started = time.monotonic()
        self.shell.run(["sh", "-c", f"{BINARY} --start; {BINARY} --stop"])
        if time.monotonic() - started > 0.18:
            self.skipTest("the commands took longer than the first tick's 200 ms on this machine")
        time.sleep(0.8)
        self.assertEqual(len(self.target.presses()), 1)
        self.assertTrue(wait_until(lambda: self.title(process.pid) == "1", 3))

    def test_refused_permission_shows_one_error_box_and_counts_no_click(self):
        process = self.launch()
        self.wait_window(process.pid, DESIGN_TITLE)
        self.assertEqual(self.answer_dialogs(approve=False), 1)
        self.wait_window(process.pid, TITLE)
        self.run_for(0.5)
        self.assertEqual(self.target.presses(), [])
        self.assertEqual(sorted(w[1] for w in self.shell.windows(process.pid)),
                         sorted([DESIGN_TITLE, TITLE]))

    def test_second_instance_warns_twice_and_the_commands_reach_the_first(self):
        first = self.start()
        second = self.launch()
        for _ in range(2):
            self.wait_window(second.pid, TITLE)
            self.shell.close_windows(second.pid)
            wait_until(lambda: TITLE not in [w[1] for w in self.shell.windows(second.pid)], 5)
        self.wait_window(second.pid, DESIGN_TITLE)
        self.answer_dialogs()
        self.shell.move_pointer(*TARGET_POINT)
        self.run_for(0.5)
        clicks = len(self.target.presses())
        self.assertGreaterEqual(clicks, 3)
        self.assertTrue(wait_until(lambda: self.title(first.pid) == str(clicks), 3))
        self.assertEqual(self.title(second.pid), DESIGN_TITLE)

    def test_closing_ends_with_zero(self):
        process = self.start()
        self.shell.close_windows(process.pid)
        self.assertEqual(process.wait(5), 0)


class Gnome43Test(GnomeTests, unittest.TestCase):
    def check_count(self, pid, received, taken_by_desktop):
        """Each click reaches mutter as two NotifyPointerButton calls through the portal: the
        target received every one that mutter was given, and the title counts them."""
        super().check_count(pid, received, taken_by_desktop)
        print(f"{self.NAME}: {taken_by_desktop} clicks passed to mutter, {received} received")
        self.assertEqual(taken_by_desktop, received)


if __name__ == "__main__":
    unittest.main()
