"""The KWin tests again on KDE Plasma 6.3, in a Debian 13 root that scripts/plasma6-root.sh
builds once per machine: the standard BindShortcuts, the application id registered with the
portal, RemoteDesktop version 2 with its restore token, and clicks through libei. The Debian 12
build of tapmint runs there on the root's newer Qt 6."""

import os
import shutil
import signal
import stat
import subprocess
import time
import unittest

import test_kwin
from harness import stored, wait_until
from wayland_harness import require_root

ROOT = os.environ.get("TAPMINT_PLASMA6_ROOT", "/var/cache/tapmint/trixie-plasma6")


def setUpModule():
    require_root(ROOT, "scripts/plasma6-root.sh", "e2e.wayland.plasma6_root")


class Plasma6Test(test_kwin.KWinTest):
    SYSTEM_ROOT = ROOT
    NAME = "Plasma 6.3"

    def setUp(self):
        super().setUp()
        # Plasma 6 asks the user before a program may control the pointer; the tests answer as
        # the user would, through the permission store.
        self.kwin.allow_remote_desktop()

    def token_path(self):
        return os.path.join(self.kwin.env["XDG_STATE_HOME"], "tapmint", "remote-desktop-token")

    def test_the_desktop_asks_once_and_clicks_go_through_libei(self):
        monitor = self.kwin.spawn(["dbus-monitor", "--session",
                                   "interface='org.freedesktop.portal.RemoteDesktop'"],
                                  stdout=subprocess.PIPE, text=True)
        process = self.start()
        # The desktop handed out a restore token, kept where only the user can read it.
        self.assertTrue(wait_until(lambda: os.path.exists(self.token_path()), 5))
        self.assertEqual(stat.S_IMODE(os.stat(self.token_path()).st_mode), 0o600)
        with open(f"/proc/{process.pid}/maps") as maps:
            self.assertIn("libei.so.1", maps.read())
        self.run_for(0.5)
        first_run = len(self.target.presses())
        self.assertGreaterEqual(first_run, 3)
        self.end(process)
        # The clicks went through the EIS connection, none through the portal's own calls.
        monitor.terminate()
        calls = monitor.stdout.read()
        self.assertIn("member=ConnectToEIS", calls)
        self.assertNotIn("member=NotifyPointerButton", calls)

        # The permission taken back: only the restore token can start the next session now.
        result = self.kwin.run(["gdbus", "call", "--session", "--dest",
                                "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                                "/org/freedesktop/impl/portal/PermissionStore", "--method",
                                "org.freedesktop.impl.portal.PermissionStore.DeletePermission",
                                "kde-authorized", "remote-desktop", "org.tapmint.Tapmint"])
        self.assertEqual(result.returncode, 0, result.stderr)
        process = self.start()
        self.run_for(0.5)
        self.assertGreaterEqual(len(self.target.presses()) - first_run, 3)
        self.assertTrue(wait_until(
            lambda: self.title(process.pid) == str(len(self.target.presses()) - first_run), 3))

    def test_the_compositor_closing_the_eis_connection_stops_the_run_with_one_box(self):
        # Killing KDE's portal backend makes KWin close the EIS connection that it had given it.
        process = self.start(stored("50"))
        self.kwin.key(test_kwin.KEY_CTRL, test_kwin.KEY_F11)
        time.sleep(1.5)
        os.kill(self.kwin.bus_owner_pid("org.freedesktop.impl.portal.desktop.kde"), signal.SIGKILL)
        self.wait_window(process.pid, test_kwin.TITLE, timeout=10)
        # KWin may have handled the last click and closed the connection before answering the
        # ping that follows it: that click is received but not counted, never the reverse.
        presses = self.check_counted(process.pid, lost=True)
        self.assertGreaterEqual(presses, 20)
        self.assertEqual(self.captions(process.pid).count(test_kwin.TITLE), 1)
        self.kwin.close_window(process.pid, test_kwin.TITLE)
        # The next start asks for a new session, and D-Bus starts the backend again; the keys,
        # whose session died with the backend, are bound anew.
        subprocess.run([test_kwin.BINARY, "--start"], env=self.kwin.env, timeout=30)
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= presses + 10, 10))
        subprocess.run([test_kwin.BINARY, "--stop"], env=self.kwin.env, timeout=30)
        time.sleep(0.5)
        presses = self.check_counted(process.pid)
        self.kwin.key(test_kwin.KEY_CTRL, test_kwin.KEY_F11)
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= presses + 10, 10))
        self.kwin.key(test_kwin.KEY_CTRL, test_kwin.KEY_F12)
        time.sleep(0.5)
        self.check_counted(process.pid)

    def test_a_bad_stored_token_asks_the_desktop_again_and_is_replaced(self):
        folder = os.path.dirname(self.token_path())
        elsewhere = os.path.join(self.kwin.runtime, "elsewhere")
        with open(elsewhere, "w") as file:
            file.write("someone else's file")

        def replace(make):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder, mode=0o700)
            make(self.token_path())

        def write(data, mode=0o600, owner=None):
            def make(path):
                with open(path, "wb") as file:
                    file.write(data)
                os.chmod(path, mode)
                if owner is not None:
                    os.chown(path, owner, owner)
            return make

        cases = [
            ("empty", write(b"")),
            ("garbage", write(b"\x01\xff not a token \n")),
            ("1 MB", write(b"a" * (1 << 20))),
            ("a folder", os.mkdir),
            # Read all the same by root, which the tests run as: a token the desktop refuses.
            ("unreadable", write(b"0123", mode=0)),
            ("another user's", write(b"0123", owner=65534)),
            ("a link elsewhere", lambda path: os.symlink(elsewhere, path)),
        ]
        for name, make in cases:
            with self.subTest(name):
                replace(make)
                presses = len(self.target.presses())
                process = self.start()
                self.run_for(0.5)
                self.assertGreaterEqual(len(self.target.presses()) - presses, 3)
                # No box of Tapmint's: the desktop's own dialog, if any, is all that was shown.
                self.assertNotIn(test_kwin.TITLE, self.captions(process.pid))
                info = os.lstat(self.token_path())
                self.assertTrue(stat.S_ISREG(info.st_mode))
                self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
                self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
                with open(self.token_path()) as file:
                    self.assertRegex(file.read(), r"^[!-~]{1,256}$")
                self.end(process)
                self.assertIsNotNone(process.poll())
                self.assertEqual(process.returncode, 0)
        with open(elsewhere) as file:
            self.assertEqual(file.read(), "someone else's file")

    def test_an_unwritable_state_folder_leaves_tapmint_working_with_one_line(self):
        state = os.path.join(self.kwin.runtime, "state-file")
        with open(state, "w") as file:
            file.write("a file where the folder should be")
        self.kwin.env["XDG_STATE_HOME"] = state
        for start in range(2):
            with self.subTest(start=start):
                presses = len(self.target.presses())
                process = self.start()
                self.run_for(0.5)
                self.assertGreaterEqual(len(self.target.presses()) - presses, 3)
                self.assertNotIn(test_kwin.TITLE, self.captions(process.pid))
                self.end(process)
                lines = [line for line in process.stderr.read().splitlines()
                         if line.startswith("tapmint:")]
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("permission", lines[0])


if __name__ == "__main__":
    unittest.main()
