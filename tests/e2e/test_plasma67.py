"""The Plasma 6 tests again on KDE Plasma 6.7 (Qt 6.11), in the Debian forky root that
scripts/debian-root.sh forky builds once per machine. Plasma 6.7 asks the user at the first start
for the keys as well ("Global Shortcuts Requested", OK or Cancel); the tests answer it with a key
press, as a user would. Every kind of Tapmint's boxes is closed by its title bar's close button
and by OK: Qt 6.11 with Plasma's platform theme took Tapmint down on the first."""

import os
import subprocess
import time
import unittest

import test_kwin
import test_plasma6
from harness import stored, wait_until
from wayland_harness import require_root

ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
SHORTCUTS_DIALOG = "Global Shortcuts Requested"
REMOTE_CONTROL_DIALOG = "Remote Control"
KEY_ENTER, KEY_ESCAPE = 28, 1


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class Plasma67Test(test_plasma6.Plasma6Test):
    SYSTEM_ROOT = ROOT
    NAME = "Plasma 6.7"

    def answer_questions(self, process, approve=True):
        """The first start of a user asks for the keys; later starts do not."""
        def asked_or_shown():
            captions = [test_kwin.shown(w[5]) for w in self.kwin.windows()]
            return SHORTCUTS_DIALOG in captions or test_kwin.DESIGN_TITLE in self.captions(
                process.pid)
        if not wait_until(asked_or_shown, 20):
            return  # wait_window says what came instead
        if SHORTCUTS_DIALOG in [test_kwin.shown(w[5]) for w in self.kwin.windows()]:
            self.answer(SHORTCUTS_DIALOG, KEY_ENTER if approve else KEY_ESCAPE)

    def answer(self, dialog, key):
        """Answers a dialog of the desktop by a key, once the user has read it and clicked it
        (another dialog may have come up over it)."""
        time.sleep(0.5)
        self.kwin.on_windows(f'c.caption == "{dialog}"', "workspace.activeWindow = c")
        time.sleep(0.3)
        self.kwin.key(key)
        self.assertTrue(wait_until(lambda: dialog not in [
            test_kwin.shown(w[5]) for w in self.kwin.windows()], 10), self.kwin.windows())

    def boxes(self, pid):
        """KWin's ids of Tapmint's boxes on screen: one box may follow another of the same
        caption at the same place."""
        return self.kwin.on_windows(f'c.pid == {pid} && c.caption == "{test_kwin.TITLE}"',
                                    "print(c.internalId)")

    def close_box(self, process, way):
        """Closes Tapmint's box as the user would: its title bar's close button, or OK (Return,
        once the user has clicked the box)."""
        self.wait_window(process.pid, test_kwin.TITLE)
        box = self.boxes(process.pid)[0]
        if way == "close button":
            self.kwin.on_windows(f'c.internalId == "{box}"', "c.closeWindow()")
        else:
            self.kwin.on_windows(f'c.internalId == "{box}"', "workspace.activeWindow = c")
            time.sleep(0.3)
            self.kwin.key(KEY_ENTER)
        self.assertTrue(wait_until(lambda: box not in self.boxes(process.pid), 5), way)
        time.sleep(0.5)
        self.assertIsNone(process.poll(), process.stderr.read() if process.poll() else "")

    def test_every_box_closes_by_its_close_button_and_by_ok(self):
        for way in ("close button", "OK"):
            with self.subTest(way=way):
                # A second instance: its two warnings.
                first = self.start()
                second = self.launch()
                for _ in range(2):
                    self.wait_window(second.pid, test_kwin.TITLE)
                    self.close_box(second, way)
                self.wait_window(second.pid, test_kwin.DESIGN_TITLE)
                self.end(second)
                self.assertEqual(second.returncode, 0)
                # A click that fails: the portal's backend killed during a run.
                subprocess.run([test_kwin.BINARY, "--start"], env=self.kwin.env, timeout=30)
                time.sleep(1.0)
                os.kill(self.kwin.bus_owner_pid("org.freedesktop.impl.portal.desktop.kde"), 9)
                self.wait_window(first.pid, test_kwin.TITLE, timeout=10)
                self.close_box(first, way)
                self.end(first)
                self.assertEqual(first.returncode, 0)

    def test_refused_remote_control_gives_its_box_closed_either_way(self):
        for way in ("close button", "OK"):
            with self.subTest(way=way):
                # As a user who has never allowed it: the desktop asks ("Remote Control").
                self.kwin.run(["gdbus", "call", "--session", "--dest",
                               "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                               "/org/freedesktop/impl/portal/PermissionStore", "--method",
                               "org.freedesktop.impl.portal.PermissionStore.DeletePermission",
                               "kde-authorized", "remote-desktop", "org.tapmint.Tapmint"])
                process = self.launch()
                self.answer_questions(process)
                self.assertTrue(wait_until(lambda: REMOTE_CONTROL_DIALOG in [
                    test_kwin.shown(w[5]) for w in self.kwin.windows()], 20), self.kwin.windows())
                self.answer(REMOTE_CONTROL_DIALOG, KEY_ESCAPE)  # Deny
                self.close_box(process, way)
                self.assertIn(test_kwin.DESIGN_TITLE, self.captions(process.pid))
                self.end(process)
                self.assertEqual(process.returncode, 0)

    def test_refused_keys_give_their_two_boxes_and_the_window_still_clicks_by_command(self):
        process = self.launch(stored("100"))
        self.answer_questions(process, approve=False)
        for way in ("close button", "OK"):
            self.wait_window(process.pid, test_kwin.TITLE)
            self.close_box(process, way)
        self.wait_window(process.pid, test_kwin.DESIGN_TITLE)
        self.point_at_target(process.pid)
        pressed = self.hot_key("start")
        # Its first click would have come 200 ms after the key.
        self.marker_after(pressed + 0.2 + self.KEY_LATENCY + 0.5)
        self.assertEqual(self.target.presses(), [])
        subprocess.run([test_kwin.BINARY, "--start"], env=self.kwin.env, timeout=30)
        time.sleep(0.5)
        stopped = time.monotonic()
        subprocess.run([test_kwin.BINARY, "--stop"], env=self.kwin.env, timeout=30)
        self.marker_after(stopped + 1.0)
        self.assertGreaterEqual(len(self.target.presses()), 10)
        self.assertTrue(wait_until(
            lambda: self.title(process.pid) == str(len(self.target.presses())), 3))


if __name__ == "__main__":
    unittest.main()
