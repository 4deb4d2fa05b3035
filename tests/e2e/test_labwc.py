"""End-to-end tests of the Linux build on labwc 0.20 (the desktop of Raspberry Pi OS), in the
Debian forky root that scripts/debian-root.sh forky builds once per machine: Ctrl+F11 and
Ctrl+F12 bound in labwc's rc.xml to `tapmint --start` and `--stop` and pressed for real, clicks
through the wlroots virtual pointer, window titles read through the foreign toplevel protocol."""

import os
import subprocess
import time
import unittest

from desktops import App, CountedRunTests, DESIGN_TITLE, DesktopTestCase, EVDEV_BUTTONS
from harness import Installed, wait_until
from wayland_harness import Labwc, require_root

BINARY = os.environ.get("TAPMINT_BINARY", "")
ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
# A point of the maximized click target beside tapmint's window, which labwc puts in the middle.
TARGET_POINT = (120, 360)


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class LabwcTest(CountedRunTests, DesktopTestCase):
    FOREIGN_PORTALS = False
    NAME = "labwc"
    # The key reaches tapmint through labwc starting `tapmint --start`.
    KEY_LATENCY = 0.25

    def setUp(self):
        self.session = Labwc(BINARY, ROOT, foreign_portals=self.FOREIGN_PORTALS)
        self.addCleanup(self.session.close)
        self.target = self.session.start_target()

    def open_app(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.session.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, process)
        self.assertTrue(wait_until(lambda: DESIGN_TITLE in self.session.window_titles(), 20),
                        self.session.window_titles())
        self.session.move_pointer(*TARGET_POINT)
        return App(app, process)

    def hot_key(self, action):
        return self.session.key({"start": "F11", "stop": "F12"}[action])

    def title(self, app):
        """The title of the program's one window; None while it shows more than one (a box)."""
        titles = self.session.window_titles()
        return titles[0] if len(titles) == 1 else None

    def send_marker(self, button):
        self.session.toplevels("click", *map(str, TARGET_POINT), str(self.session.WIDTH),
                               str(self.session.HEIGHT), str(EVDEV_BUTTONS[button]))

    def close_app(self, app):
        self.assertEqual(self.session.close_window(self.title(app)), 1)
        return app.process.wait(5)

    def end(self, process):
        if process.poll() is None:
            for title in self.session.window_titles():
                self.session.close_window(title)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class LabwcForeignPortalsTest(LabwcTest):
    """The same with other desktops' GlobalShortcuts backends on the bus, which cannot serve labwc,
    and no desktop entry installed: whatever they answer, no box comes."""

    FOREIGN_PORTALS = True

    def test_other_desktops_portals_ask_for_no_box(self):
        monitor = self.session.spawn(["dbus-monitor", "--session",
                                      "interface='org.freedesktop.portal.GlobalShortcuts'"],
                                     stdout=subprocess.PIPE, text=True)
        app = self.open_app()
        time.sleep(1.0)  # the time a box would take to come; the run below looks again
        self.assertEqual(self.session.window_titles(), [DESIGN_TITLE])
        monitor.terminate()
        self.assertIn("interface=org.freedesktop.portal.GlobalShortcuts", monitor.stdout.read())
        self.check_counted_run(app, 10, 1.0)
        self.assertEqual(app.process.poll(), None)


if __name__ == "__main__":
    unittest.main()
