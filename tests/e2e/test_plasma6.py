"""The KWin tests again on KDE Plasma 6.3, in a Debian 13 root that scripts/plasma6-root.sh
builds once per machine: the standard BindShortcuts, the application id registered with the
portal, RemoteDesktop version 2 with its restore token, and clicks through libei. The Debian 12
build of tapmint runs there on the root's newer Qt 6."""

import os
import stat
import subprocess
import time
import unittest

import test_kwin
from harness import wait_until

ROOT = os.environ.get("TAPMINT_PLASMA6_ROOT", "/var/cache/tapmint/trixie-plasma6")


def setUpModule():
    if not os.path.exists(os.path.join(ROOT, ".tapmint-packages")):
        raise unittest.SkipTest(f"no Plasma 6 root at {ROOT}: scripts/plasma6-root.sh could not "
                                "build it (see the output of e2e.wayland.plasma6_root)")


class Plasma6Test(test_kwin.KWinTest):
    SYSTEM_ROOT = ROOT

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


if __name__ == "__main__":
    unittest.main()
