"""The answers of the desktop portal that a real desktop cannot be made to give on demand, from a
stand-in of the portal on the session bus: a refused permission, a session that the desktop
closes during a run, a shortcut granted without a key, and the two versions of the remote desktop
interface. tapmint runs natively on Wayland in sway."""

import os
import stat
import subprocess
import time
import unittest

from desktops import BOX_TITLE as TITLE, DESIGN_TITLE
from harness import Installed, wait_until
from wayland_harness import PortalStandIn, Sway

BINARY = os.environ.get("TAPMINT_BINARY", "")


class PortalErrorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = Sway(BINARY)
        cls.addClassCleanup(cls.sway.close)

    def portal(self, *options):
        portal = PortalStandIn(self.sway, *options)
        self.addCleanup(portal.stop)
        return portal

    def launch(self):
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        process = self.sway.spawn([app.path, "--clicks=portal"], stderr=subprocess.PIPE,
                                 text=True)
        self.addCleanup(self.sway.end, process)
        return process

    def boxes(self, pid):
        return [w[0] for w in self.sway.windows(pid) if w[3] == TITLE]

    def close_box(self, pid):
        box = self.sway.wait_window(pid, TITLE)
        self.sway.close_window(box)
        self.assertTrue(wait_until(lambda: box not in self.boxes(pid), 5), "the box stayed")

    def main_window(self, pid):
        return self.sway.wait_window(pid, DESIGN_TITLE)

    def round_trip(self, earliest):
        """A stop from the command line, sent no sooner than `earliest` (monotonic): its answer
        comes from the program's event loop once it has handled every tick before, and the
        program's calls to the portal, on the same bus connection, have gone before it. What
        the stand-in logged then is all that came before."""
        time.sleep(max(0.0, earliest - time.monotonic()))
        self.assertEqual(self.sway.run([BINARY, "--stop"]).returncode, 0)

    def test_refused_permission_shows_one_error_box_and_counts_no_click(self):
        portal = self.portal("--refuse-clicks")
        process = self.launch()
        self.close_box(process.pid)
        window = self.main_window(process.pid)
        started = time.monotonic()
        portal.command("activate start")
        self.round_trip(started + 0.8)
        self.assertEqual(portal.presses(), [])
        self.assertEqual(self.boxes(process.pid), [])
        self.assertEqual(self.sway.title(window), DESIGN_TITLE)

    def test_session_closed_during_a_run_stops_it_with_one_error_box(self):
        portal = self.portal("--close-after=5")
        process = self.launch()
        window = self.main_window(process.pid)
        started = portal.command("activate start")
        box = self.sway.wait_window(process.pid, TITLE)
        self.round_trip(time.monotonic() + 0.8)
        presses = portal.presses()
        self.assertEqual(len(presses), 5)
        self.assertTrue(0.15 <= presses[0] - started <= 0.45, presses[0] - started)
        self.assertEqual(self.boxes(process.pid), [box])
        self.assertEqual(self.sway.title(window), "5")
        self.sway.close_window(box)
        self.round_trip(time.monotonic() + 0.5)
        self.assertEqual(len(portal.presses()), 5)

    def test_a_shortcut_granted_without_a_key_gets_its_failed_box(self):
        portal = self.portal("--grant=start")
        process = self.launch()
        self.close_box(process.pid)  # "2 failed!"
        window = self.main_window(process.pid)
        self.assertEqual(self.boxes(process.pid), [])
        portal.command("activate start")
        time.sleep(0.5)
        portal.command("activate stop")  # no key of the program's any more: changes nothing
        time.sleep(0.4)
        clicks = len(portal.presses())
        self.assertGreaterEqual(clicks, 5)
        time.sleep(0.3)
        self.assertGreater(len(portal.presses()), clicks)
        stopped = time.monotonic()
        self.assertEqual(self.sway.run([BINARY, "--stop"]).returncode, 0)
        # The stop let the pending tick click at the most; a second stop later finds them ended.
        self.round_trip(stopped + 0.5)
        clicks = len(portal.presses())
        self.assertLess(max(portal.presses()), stopped + 0.5, "the clicks went on after --stop")
        self.round_trip(time.monotonic() + 0.3)
        self.assertEqual(len(portal.presses()), clicks, "the clicks went on after --stop")
        self.assertTrue(wait_until(lambda: self.sway.title(window) == str(clicks), 3))

    def test_another_desktops_refusal_of_the_shortcuts_shows_no_box_on_sway(self):
        # A machine with another desktop installed has its portal on the bus, and that refuses a
        # program it knows by no application id; sway binds its keys to the two commands anyway.
        self.portal("--refuse-shortcuts")
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        process = self.sway.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.sway.end, process)
        window = self.main_window(process.pid)
        time.sleep(1.0)
        self.assertEqual(self.boxes(process.pid), [])
        self.assertEqual(self.sway.run([BINARY, "--start"]).returncode, 0)
        time.sleep(1.0)
        self.assertEqual(self.sway.run([BINARY, "--stop"]).returncode, 0)
        time.sleep(0.5)
        self.assertGreaterEqual(int(self.sway.title(window)), 3)
        self.assertEqual(self.boxes(process.pid), [])

    def test_version_2_keeps_the_permission_in_a_private_restore_token(self):
        token = os.path.join(self.sway.env["XDG_STATE_HOME"], "tapmint", "remote-desktop-token")
        if os.path.exists(token):
            os.remove(token)  # from an earlier test of this session
        for expected in (["persist_mode=2", "types=3"],
                         ["persist_mode=2", "restore_token=token-from-stand-in", "types=3"]):
            portal = self.portal("--remote-desktop-version=2")
            process = self.launch()
            self.main_window(process.pid)
            self.assertTrue(wait_until(lambda: os.path.exists(token), 5))
            self.assertEqual(portal.options_of("SelectDevices"), [",".join(expected)])
            self.sway.end(process)
            portal.stop()
        self.assertEqual(stat.S_IMODE(os.stat(token).st_mode), 0o600)
        with open(token) as file:
            self.assertEqual(file.read(), "token-from-stand-in")

    def test_version_1_asks_for_the_pointer_and_the_keyboard(self):
        portal = self.portal("--remote-desktop-version=1")
        process = self.launch()
        self.main_window(process.pid)
        self.assertTrue(wait_until(lambda: portal.options_of("Start"), 5))
        self.assertEqual(portal.options_of("SelectDevices"), ["types=3"])


if __name__ == "__main__":
    unittest.main()
