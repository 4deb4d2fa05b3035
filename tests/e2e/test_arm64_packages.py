"""The arm64 Debian package on Debian 13 for 64-bit ARM, which Raspberry Pi OS is built on
(scripts/debian-root.sh trixie-arm64), every program of the root run through qemu-user.

The package is installed with apt into a copy of the root (an overlay, so that the cached root
stays as built), once for the module, since apt is slow under emulation. The installed program
then runs on the machine's Xvfb, and on labwc, the desktop of Raspberry Pi OS, which runs from
the root too, with Ctrl+F11 and Ctrl+F12 bound in its rc.xml to `tapmint --start` and `--stop`.
The tests' own Wayland helpers are programs of this machine and run beside the root."""

import os
import shutil
import subprocess
import tempfile
import unittest

from desktops import MARKER_EVDEV
from harness import (DESIGN_TITLE, check_run_on_x11, median_interval, run_for_a_second, stored,
                     wait_until)
from wayland_harness import TEST_UID, Labwc, require

DIST = os.environ.get("TAPMINT_DIST", "")
VERSION = os.environ.get("TAPMINT_VERSION", "")
CACHE = os.environ.get("TAPMINT_ROOT_CACHE", "/var/cache/tapmint")
ROOT = os.path.join(CACHE, "trixie-arm64")
DEB = os.path.join(DIST, f"tapmint_{VERSION}_arm64.deb")
IN_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland", "in-root")
PROGRAM = "/usr/bin/tapmint"
# A point of the maximized click target beside the window, which labwc puts in the middle.
LABWC_TARGET_POINT = (120, 360)


def mount_overlay(lower, layers):
    for name in ("upper", "work", "root"):
        os.mkdir(os.path.join(layers, name))
    merged = os.path.join(layers, "root")
    mounted = subprocess.run(
        ["mount", "-t", "overlay", "overlay", "-o",
         f"lowerdir={lower},upperdir={layers}/upper,workdir={layers}/work", merged],
        capture_output=True, text=True)
    if mounted.returncode != 0:
        raise unittest.SkipTest("cannot mount an overlay of the root: " + mounted.stderr.strip())
    return merged


class TrixieArm64PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.exists("/proc/sys/fs/binfmt_misc/qemu-aarch64"):
            raise unittest.SkipTest("arm64 programs cannot run here: qemu-aarch64 is not "
                                    "registered with binfmt_misc (scripts/debian-root.sh "
                                    "trixie-arm64 registers it)")
        if not os.path.isfile(DEB):
            raise unittest.SkipTest(f"no {DEB}: scripts/package.sh makes it")
        if not os.path.exists(os.path.join(ROOT, ".tapmint-packages")):
            raise unittest.SkipTest(f"no root at {ROOT}: scripts/debian-root.sh trixie-arm64 "
                                    "could not build it (see the output of package.arm64_roots)")
        cls.layers = tempfile.mkdtemp(prefix="tapmint-overlay-")
        cls.addClassCleanup(shutil.rmtree, cls.layers, ignore_errors=True)
        cls.root = mount_overlay(ROOT, cls.layers)
        cls.addClassCleanup(subprocess.run, ["umount", "--lazy", cls.root])
        # The mount namespace in which /tmp, /proc, /sys and /dev appear inside the root.
        cls.holder = subprocess.Popen([IN_ROOT, "--hold", cls.root], stdout=subprocess.PIPE,
                                      text=True)
        cls.addClassCleanup(cls.holder.wait)
        cls.addClassCleanup(cls.holder.kill)
        if cls.holder.stdout.readline().strip() != "ready":
            raise unittest.SkipTest("cannot mount inside the root (unshare -m needs root)")
        shutil.copy(DEB, os.path.join(cls.root, "root", "tapmint.deb"))
        cls.installed = subprocess.run(
            cls.in_root(["apt-get", "install", "-y", "-q", "/root/tapmint.deb"], as_user=False),
            capture_output=True, text=True, timeout=600,
            env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive",
                 "LANG": "C.UTF-8"})

    @classmethod
    def in_root(cls, argv, as_user=True):
        if as_user and os.geteuid() == 0:
            argv = ["setpriv", f"--reuid={TEST_UID}", f"--regid={TEST_UID}", "--clear-groups",
                    *argv]
        return [IN_ROOT, str(cls.holder.pid), cls.root, *argv]

    def setUp(self):
        self.assertEqual(self.installed.returncode, 0,
                         self.installed.stdout + self.installed.stderr)

    def home_with_rate(self, rate):
        """A home for the test user whose settings file, in the package's config folder, holds
        `rate`."""
        home = tempfile.mkdtemp(prefix="tapmint-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        config = os.path.join(home, ".config", "tapmint")
        os.makedirs(config)
        with open(os.path.join(config, "Tapmint.INI"), "w") as file:
            file.write(stored(rate))
        for parent, folders, files in os.walk(home):
            for name in [parent] + [os.path.join(parent, entry) for entry in folders + files]:
                os.chown(name, TEST_UID, TEST_UID)
        return home

    def test_apt_installs_the_arm64_package_and_every_library_is_found(self):
        self.assertIn(f"Setting up tapmint ({VERSION})", self.installed.stdout)
        architecture = subprocess.run(
            self.in_root(["dpkg-query", "-W", "-f", "${Architecture}", "tapmint"],
                         as_user=False), capture_output=True, text=True, timeout=120)
        self.assertEqual(architecture.stdout, "arm64")
        libraries = subprocess.run(self.in_root(["ldd", PROGRAM], as_user=False),
                                   capture_output=True, text=True, timeout=120)
        self.assertEqual(libraries.returncode, 0, libraries.stderr)
        self.assertIn("libQt6Widgets.so.6 => /lib/aarch64-linux-gnu/", libraries.stdout)
        self.assertNotIn("not found", libraries.stdout)

    def test_on_x11_ctrl_f11_clicks_the_title_counts_and_the_texts_are_drawn(self):
        require("Xvfb", "xdotool", "import", "openbox")
        check_run_on_x11(self, self.in_root([PROGRAM]), self.home_with_rate(100),
                         "Debian 13 arm64, the package")

    def test_on_labwc_the_keys_in_rc_xml_click_and_the_title_counts(self):
        session = Labwc(PROGRAM, self.root, helpers_in_root=False)
        self.addCleanup(session.close)
        target = session.start_target()
        session.write(os.path.join(session.env["XDG_CONFIG_HOME"], "tapmint", "Tapmint.INI"),
                      stored(100))
        process = session.spawn([PROGRAM], stderr=subprocess.PIPE, text=True)
        self.assertTrue(wait_until(lambda: DESIGN_TITLE in session.window_titles(), 60),
                        session.window_titles())
        session.move_pointer(*LABWC_TARGET_POINT)
        # labwc starts `tapmint --start`, a second emulated program, which hands the command to
        # the window over the session bus.
        marker = [str(value) for value in (*LABWC_TARGET_POINT, session.WIDTH, session.HEIGHT,
                                           MARKER_EVDEV)]
        presses, first = run_for_a_second(self, target, lambda: session.key("F11"),
                                          lambda: session.key("F12"),
                                          lambda: session.toplevels("click", *marker), timeout=20)
        print(f"Debian 13 arm64, the package on labwc: {len(presses)} clicks at rate 100, "
              f"median period {median_interval(presses) * 1000:.1f} ms, the first "
              f"{first:.2f} s after Ctrl+F11")
        self.assertGreaterEqual(len(presses), 20)
        self.assertEqual(len(target.releases()), len(presses))
        self.assertTrue(wait_until(lambda: session.window_titles() == [str(len(presses))], 10),
                        (session.window_titles(), len(presses)))
        self.assertEqual(session.close_window(str(len(presses))), 1)
        self.assertEqual(process.wait(20), 0, process.stderr.read())


if __name__ == "__main__":
    unittest.main()
