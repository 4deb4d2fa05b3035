"""The sway tests again on a machine that also has KDE's and GNOME's desktop portals, activatable
on the session bus although neither desktop runs: tapmint must click through sway's own virtual
pointer, never ask those portals for clicks, and show no box at its start."""

import subprocess
import time
import unittest

import test_sway
from harness import stored


class SwayForeignPortalsTest(test_sway.SwayTest):
    FOREIGN_PORTALS = True

    def test_start_shows_no_box_and_asks_no_portal_for_clicks(self):
        monitor = self.sway.spawn(["dbus-monitor", "--session",
                                   "interface='org.freedesktop.portal.RemoteDesktop'",
                                   "interface='org.freedesktop.portal.GlobalShortcuts'"],
                                  stdout=subprocess.PIPE, text=True)
        app = self.open_app(stored("50"))
        process = app.process
        time.sleep(1.0)  # the time a box would take to come
        self.assertEqual(self.sway.window_names(process.pid), [test_sway.DESIGN_TITLE])
        self.check_counted_run(app, 50, 1.0)
        self.assertEqual(len(self.sway.windows(process.pid)), 1)
        monitor.terminate()
        calls = monitor.stdout.read()
        # The portal was there to be asked, and asked for keys only.
        self.assertIn("interface=org.freedesktop.portal.GlobalShortcuts", calls)
        self.assertNotIn("interface=org.freedesktop.portal.RemoteDesktop", calls)


if __name__ == "__main__":
    unittest.main()
