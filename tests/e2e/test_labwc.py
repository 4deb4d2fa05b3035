"""End-to-end tests of the Linux build on labwc 0.20 (the desktop of Raspberry Pi OS), in the
Debian forky root that scripts/debian-root.sh forky builds once per machine: Ctrl+F11 and
Ctrl+F12 bound in labwc's rc.xml to `tapmint --start` and `--stop` and pressed for real, clicks
through the wlroots virtual pointer, window titles read through the foreign toplevel protocol."""

import os
import subprocess
import time
import unittest

from harness import Installed, median_interval, stored, wait_until
from wayland_harness import Labwc, require_root

BINARY = os.environ.get("TAPMINT_BINARY", "")
ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
DESIGN_TITLE = "Pallimor--《Oskeru……编制》"
TITLE = "tapmint"
# A point of the maximized click target beside tapmint's window, which labwc puts in the middle.
TARGET_POINT = (120, 360)


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class LabwcTest(unittest.TestCase):
    FOREIGN_PORTALS = False

    def setUp(self):
        self.session = Labwc(BINARY, ROOT, foreign_portals=self.FOREIGN_PORTALS)
        self.addCleanup(self.session.close)
        self.target = self.session.start_target()

    def start(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.session.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, process)
        self.assertTrue(wait_until(lambda: DESIGN_TITLE in self.session.window_titles(), 20),
                        self.session.window_titles())
        self.session.move_pointer(*TARGET_POINT)
        return process

    def end(self, process):
        if process.poll() is None:
            for title in self.session.window_titles():
                self.session.close_window(title)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def test_keys_in_rc_xml_click_at_rate_100_the_title_counts_and_no_box_comes(self):
        process = self.start(stored("100"))
        started = self.session.key("F11")
        time.sleep(1.0)
        stopped = self.session.key("F12")
        wait_until(lambda: time.monotonic() - max(self.target.presses() or [stopped]) > 0.4, 5)
        presses = self.target.presses()
        self.assertGreaterEqual(len(presses), 50, len(presses))
        self.assertAlmostEqual(median_interval(presses), 0.01, delta=0.005)
        self.assertEqual(len(self.target.releases()), len(presses))
        self.assertLess(presses[-1], stopped + 1.0)
        self.assertTrue(wait_until(
            lambda: self.session.window_titles() == [str(len(presses))], 3),
            (self.session.window_titles(), len(presses)))
        print(f"labwc rate 100: {len(presses)} clicks, first after {presses[0] - started:.3f} s, "
              f"median period {median_interval(presses) * 1000:.2f} ms")
        # Closed by its close button, it ends with 0.
        self.assertEqual(self.session.close_window(str(len(presses))), 1)
        self.assertEqual(process.wait(5), 0)


class LabwcForeignPortalsTest(LabwcTest):
    """The same with other desktops' GlobalShortcuts backends on the bus, which cannot serve labwc,
    and no desktop entry installed: whatever they answer, no box comes."""

    FOREIGN_PORTALS = True

    def test_other_desktops_portals_ask_for_no_box(self):
        monitor = self.session.spawn(["dbus-monitor", "--session",
                                      "interface='org.freedesktop.portal.GlobalShortcuts'"],
                                     stdout=subprocess.PIPE, text=True)
        process = self.start()
        time.sleep(1.0)
        self.assertEqual(self.session.window_titles(), [DESIGN_TITLE])
        monitor.terminate()
        self.assertIn("interface=org.freedesktop.portal.GlobalShortcuts", monitor.stdout.read())
        self.session.key("F11")
        time.sleep(1.0)
        self.session.key("F12")
        wait_until(lambda: time.monotonic() - max(self.target.presses() or [0]) > 0.4, 5)
        self.assertGreaterEqual(len(self.target.presses()), 5)
        self.assertTrue(wait_until(
            lambda: self.session.window_titles() == [str(len(self.target.presses()))], 3))
        self.assertEqual(process.poll(), None)


if __name__ == "__main__":
    unittest.main()
