"""The services of a Wayland session going away while Tapmint clicks: the compositor and the
session bus, each killed for real, on sway (the wlroots virtual pointer, which needs no bus) and on
KWin 5.27 (the desktop portals, which do). Each case ends in a defined state: no hang, no busy
loop, no crash, and no click counted that was not received. The portal's own death is tested in
test_kwin (and again on Plasma 6 in test_plasma6)."""

import os
import signal
import subprocess
import threading
import time
import unittest

from desktops import DESIGN_TITLE
from harness import Installed, stored, wait_until
from wayland_harness import KWin, Sway

BINARY = os.environ.get("TAPMINT_BINARY", "")
BROKEN = "The Wayland connection broke. Did the Wayland compositor die?"
KEY_CTRL, KEY_F11 = 29, 87


class Session:
    """One compositor with the click target and a running Tapmint at rate 50, its run started."""

    def __init__(self, kind):
        self.kind = kind
        self.session = Sway(BINARY) if kind == "sway" else KWin()
        self.target = self.session.start_target()
        self.app = Installed(BINARY, "tapmint", stored("50"))
        self.process = self.session.spawn([self.app.path], stderr=subprocess.PIPE, text=True)
        self.lines = []  # (monotonic time, line) of Tapmint's standard error
        threading.Thread(target=self._read_errors, daemon=True).start()
        if kind == "sway":
            self.session.wait_window(self.process.pid, DESIGN_TITLE)
            self.session.move_pointer(120, 120)
            self.session.key("F11")
        else:
            wait_until(lambda: self.session.windows(self.process.pid), 20)
            windows = self.session.windows()
            target = [w for w in windows if w[0] == self.target.process.pid][0]
            self.session.move_pointer(target[1] + 30, target[2] + 30)
            self.session.key(KEY_CTRL, KEY_F11)
        if not wait_until(lambda: len(self.target.presses()) >= 10, 10):
            raise AssertionError(f"{kind}: the run did not start")

    def _read_errors(self):
        for line in self.process.stderr:
            self.lines.append((time.monotonic(), line.rstrip("\n")))

    def errors_since(self, moment):
        return [line for at, line in self.lines if at >= moment]

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.session.close()
        self.app.remove()


class ServicesGoneTest(unittest.TestCase):
    def open(self, kind):
        session = Session(kind)
        self.addCleanup(session.close)
        return session

    def test_the_compositor_dying_ends_the_program_with_one_line(self):
        for kind in ("sway", "KWin"):
            with self.subTest(kind):
                session = self.open(kind)
                compositor = session.session.sway if kind == "sway" else session.session.kwin
                killed = time.monotonic()
                compositor.kill()
                code = session.process.wait(10)
                ended = time.monotonic() - killed
                print(f"{kind}: ended {ended * 1000:.0f} ms after the compositor, exit code {code}")
                self.assertLess(ended, 2.0)  # measured: a few tens of milliseconds
                self.assertEqual(code, 1)  # not a signal, no core
                time.sleep(0.2)  # the reader thread takes the last line
                self.assertEqual(session.errors_since(killed), [BROKEN])

    def test_the_session_bus_dying(self):
        # where the clicks go, whether they go on
        cases = [("sway", True), ("KWin", False)]
        for kind, goes_on in cases:
            with self.subTest(kind):
                session = self.open(kind)
                killed = time.monotonic()
                session.session.bus.kill()
                time.sleep(1.0)
                presses = len(session.target.presses())
                cpu = session.cpu_seconds()
                time.sleep(2.0)
                new = len(session.target.presses()) - presses
                busy = session.cpu_seconds() - cpu
                print(f"{kind}: {new} clicks in the 2 s after the bus died, {busy:.2f} s of CPU")
                self.assertIsNone(session.process.poll())
                if goes_on:
                    self.assertGreaterEqual(new, 50)  # rate 50 goes on through the wlroots pointer
                else:
                    self.assertEqual(new, 0)  # the portal's clicks need the bus: the run stopped
                    self.assertLess(busy, 1.0)  # waiting, not spinning
                presses, releases = len(session.target.presses()), len(session.target.releases())
                if goes_on:
                    self.assertEqual(releases, presses)
                else:
                    # A portal click's release goes out once the press is answered (calls sent
                    # together may reach the compositor in either order): a bus that dies between
                    # the two leaves that one press without its release, which nothing can send.
                    self.assertIn(presses - releases, (0, 1))
                self.assertEqual(session.errors_since(killed), [])
                # Not hanging: it ends as soon as it is asked to.
                session.process.terminate()
                self.assertEqual(session.process.wait(5), -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main()
