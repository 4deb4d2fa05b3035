"""A minute at rate 100 while two CPU hogs run (stress-ng --cpu 2): on X11 (XTest) and on Wayland
(sway's wlroots virtual pointer). No click may be lost, the title must equal the clicks received,
and no click may be counted that was not received. The rate achieved under load is printed as a
figure, not asserted: the machine is shared. Also on sway, under four hogs (stress-ng --cpu 4):
windows opened, run briefly and closed one after another, each close ending the program."""

import os
import shutil
import subprocess
import time
import unittest

from harness import Desktop, Installed, median_interval, stored, wait_until
from wayland_harness import Sway

BINARY = os.environ.get("TAPMINT_BINARY", "")
SECONDS = float(os.environ.get("TAPMINT_LOAD_SECONDS", "60"))
CLOSING = float(os.environ.get("TAPMINT_CLOSING_SECONDS", "45"))


class X11Stack:
    name = "X11 (XTest)"

    def __init__(self):
        self.desktop = Desktop()
        self.target = self.desktop.start_target()

    def launch(self, path):
        process = self.desktop.spawn([path], stderr=subprocess.DEVNULL)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        return process, window, lambda: self.desktop.window_name(window)

    def start(self):
        self.desktop.key("ctrl+F11")

    def stop(self):
        self.desktop.key("ctrl+F12")

    def close(self):
        self.desktop.close()


class SwayStack:
    name = "Wayland (sway, wlroots virtual pointer)"

    def __init__(self):
        self.sway = Sway(BINARY)
        self.target = self.sway.start_target()

    def launch(self, path):
        process = self.sway.spawn([path], stderr=subprocess.DEVNULL)
        window = self.sway.wait_window(process.pid, "Pallimor")
        self.sway.move_pointer(120, 120)
        return process, window, lambda: self.sway.title(window)

    def start(self):
        self.sway.key("F11")

    def stop(self):
        self.sway.key("F12")

    def close(self):
        self.sway.close()


class LoadTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("stress-ng") is None:
            raise unittest.SkipTest("not installed: stress-ng")

    def start_hogs(self, count, seconds):
        """`count` CPU hogs for `seconds` at most, at full speed on return, ended with the test."""
        hogs = subprocess.Popen(["stress-ng", "--cpu", str(count), "--timeout", str(int(seconds)),
                                 "--quiet"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(hogs.wait)
        self.addCleanup(hogs.terminate)
        time.sleep(1.0)

    def run_under_load(self, stack_class):
        stack = stack_class()
        self.addCleanup(stack.close)
        app = Installed(BINARY, "tapmint", stored(100))
        self.addCleanup(app.remove)
        process, _, title = stack.launch(app.path)
        self.addCleanup(process.kill)
        self.start_hogs(2, SECONDS + 30)
        stack.start()
        time.sleep(SECONDS)
        stack.stop()
        # The stop's way may be slow under load: wait until the clicks have ended.
        self.assertTrue(
            wait_until(lambda: time.monotonic() - max(stack.target.presses() or [0]) > 1.0, 10),
            "the clicks went on after the stop")
        presses = stack.target.presses()
        received = len(presses)
        self.assertTrue(wait_until(lambda: title() == str(received), 5), (title(), received))
        self.assertEqual(len(stack.target.releases()), received)
        achieved = (received - 1) / (presses[-1] - presses[0])
        print(f"{stack.name}, rate 100 under stress-ng --cpu 2 for {SECONDS:.0f} s: "
              f"{received} clicks received, title {title()}, lost 0, achieved {achieved:.1f} "
              f"clicks/s, median period {median_interval(presses) * 1000:.2f} ms")
        self.assertGreater(received, SECONDS * 10)  # it did run throughout

    def test_x11(self):
        self.run_under_load(X11Stack)

    def test_sway_closes(self):
        # Every close ends the program, also on a busy machine, where Qt's Wayland plugin could
        # hang at exit. Windows opened, run briefly and closed one after another, for a while,
        # under four CPU hogs (with two the hang hardly shows here).
        stack = SwayStack()
        self.addCleanup(stack.close)
        app = Installed(BINARY, "tapmint", stored(100))
        self.addCleanup(app.remove)
        self.start_hogs(4, CLOSING + 60)
        closes = 0
        started = time.monotonic()
        while time.monotonic() - started < CLOSING:
            process, window, _ = stack.launch(app.path)
            self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
            # A short run first: without one (and with two hogs), 306 closes in a row ended well
            # with the build that hung.
            stack.start()
            time.sleep(0.5)
            stack.stop()
            wait_until(lambda: time.monotonic() - max(stack.target.presses() or [0]) > 0.5, 5)
            # Closed again while the window is still there, in case the busy compositor lost the
            # request; a window gone and a program still running after that is the failure.
            for _ in range(3):
                if window in [w[0] for w in stack.sway.windows()]:
                    stack.sway.close_window(window)
                try:
                    process.wait(5)
                    break
                except subprocess.TimeoutExpired:
                    continue
            try:
                code = process.wait(5)
            except subprocess.TimeoutExpired:
                self.fail(f"close {closes + 1}: the program did not end within 20 s of the close")
            self.assertEqual(code, 0)
            closes += 1
        print(f"sway under stress-ng --cpu 4: {closes} windows closed, each ended the program")

    def test_sway(self):
        self.run_under_load(SwayStack)


if __name__ == "__main__":
    unittest.main()
