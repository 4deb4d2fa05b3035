"""The packages that scripts/package.sh leaves in dist/, on Debian forky (Qt 6.11): the Debian 12
package installed with apt into a copy of the forky root (an overlay, so that the cached root
stays as built), and the portable archive unpacked there; each runs on labwc in that root, its
keys bound in labwc's rc.xml to the installed `tapmint --start` and `--stop`."""

import os
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest

from desktops import DESIGN_TITLE
from harness import wait_until
from wayland_harness import Labwc

DIST = os.environ.get("TAPMINT_DIST", "")
VERSION = os.environ.get("TAPMINT_VERSION", "")
ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
DEB = os.path.join(DIST, f"tapmint_{VERSION}_amd64.deb")
PORTABLE = os.path.join(DIST, f"tapmint-{VERSION}-linux-x86_64.tar.gz")
TARGET_POINT = (120, 360)


class ForkyPackagesTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(os.path.join(DIST, "SHA256SUMS")):
            self.skipTest(f"no packages in {DIST!r}: scripts/package.sh makes them")
        if not os.path.exists(os.path.join(ROOT, ".tapmint-packages")):
            self.skipTest(f"no forky root at {ROOT}: scripts/debian-root.sh forky builds it")
        layers = tempfile.mkdtemp(prefix="tapmint-overlay-")
        self.addCleanup(shutil.rmtree, layers, ignore_errors=True)
        for name in ("upper", "work", "root"):
            os.mkdir(os.path.join(layers, name))
        self.root = os.path.join(layers, "root")
        mounted = subprocess.run(
            ["mount", "-t", "overlay", "overlay", "-o",
             f"lowerdir={ROOT},upperdir={layers}/upper,workdir={layers}/work", self.root],
            capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount an overlay of the root: " + mounted.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "--lazy", self.root])

    def run_on_labwc(self, program, installed_command):
        """Starts `program` on labwc in the root, presses the keys bound to the command, and
        checks the clicks and the title; returns the clicks."""
        session = Labwc(installed_command, self.root)
        self.addCleanup(session.close)
        target = session.start_target()
        process = session.spawn([program], stderr=subprocess.PIPE, text=True)
        self.assertTrue(wait_until(lambda: DESIGN_TITLE in session.window_titles(), 20),
                        session.window_titles())
        session.move_pointer(*TARGET_POINT)
        session.key("F11")
        time.sleep(1.0)
        session.key("F12")
        self.assertTrue(
            wait_until(lambda: time.monotonic() - max(target.presses() or [0]) > 0.5, 5),
            "the clicks went on after the stop key")
        presses = len(target.presses())
        self.assertGreaterEqual(presses, 5)
        self.assertTrue(wait_until(lambda: session.window_titles() == [str(presses)], 3),
                        (session.window_titles(), presses))
        self.assertEqual(session.close_window(str(presses)), 1)
        self.assertEqual(process.wait(5), 0)
        return presses

    def test_the_deb_installs_with_apt_and_runs(self):
        shutil.copy(DEB, os.path.join(self.root, "root", "tapmint.deb"))
        installed = subprocess.run(
            ["chroot", self.root, "apt-get", "install", "-y", "-q",
             "/root/tapmint.deb"], capture_output=True, text=True, timeout=300,
            env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.assertIn("Setting up tapmint", installed.stdout)
        clicks = self.run_on_labwc("/usr/bin/tapmint", "/usr/bin/tapmint")
        print(f"forky, the Debian 12 package: {clicks} clicks in a second at the default rate")

    def test_the_portable_archive_runs(self):
        folder = os.path.join(self.root, "opt")
        with tarfile.open(PORTABLE) as archive:
            archive.extractall(folder)
        program = f"/opt/tapmint-{VERSION}-linux-x86_64/tapmint"
        os.chmod(os.path.join(folder, f"tapmint-{VERSION}-linux-x86_64"), 0o777)
        clicks = self.run_on_labwc(program, program)
        print(f"forky, the portable archive: {clicks} clicks in a second at the default rate")


if __name__ == "__main__":
    unittest.main()
