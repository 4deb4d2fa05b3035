"""The portable archive on systems that have only what any desktop has: Debian 12 and Debian
forky roots without Qt, without a CJK font and without apt (scripts/debian-root.sh minimal12 and
minimalforky). The archive is unpacked into a folder with an odd name, which the root sees at the
same path; the program runs inside the root, as another user, on the machine's Xvfb (started
through a symbolic link) and on the machine's sway (started by its path), so that only the root's
libraries and the archive's own are there for it to load."""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import time
import unittest

from harness import DESIGN_TITLE, check_run_on_x11, stored, wait_until
from wayland_harness import TEST_UID, Sway, require

DIST = os.environ.get("TAPMINT_DIST", "")
VERSION = os.environ.get("TAPMINT_VERSION", "")
CACHE = os.environ.get("TAPMINT_ROOT_CACHE", "/var/cache/tapmint")
IN_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland", "in-root")
ODD_FOLDER = "Tapmint Ordner ü 点击"


def elf_files(folder):
    found = []
    for parent, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(parent, name)
            with open(path, "rb") as file:
                if file.read(4) == b"\x7fELF":
                    found.append(path)
    return sorted(found)


class MinimalRootTest:
    """One minimal root; the subclasses name it, and the architecture of the archive and root
    where it is not this machine's (arm64, run through qemu-user)."""

    ROOT_NAME = ""
    MACHINE = "x86_64"
    MULTIARCH = "x86_64-linux-gnu"

    def setUp(self):
        if not os.path.isfile(os.path.join(DIST, "SHA256SUMS")):
            self.skipTest(f"no packages in {DIST!r}: scripts/package.sh makes them")
        self.root = os.path.join(CACHE, self.ROOT_NAME)
        if not os.path.exists(os.path.join(self.root, ".tapmint-packages")):
            self.skipTest(f"no root at {self.root}: scripts/debian-root.sh could not build it")
        # Unpacked as a user unpacks it, in /tmp, which the root shares at the same path.
        place = tempfile.mkdtemp(prefix="tapmint-minimal-")
        self.addCleanup(shutil.rmtree, place, ignore_errors=True)
        os.chmod(place, 0o755)
        parent = os.path.join(place, ODD_FOLDER)
        os.mkdir(parent)
        with tarfile.open(os.path.join(DIST, f"tapmint-{VERSION}-linux-{self.MACHINE}.tar.gz")
                          ) as archive:
            archive.extractall(parent)
        self.folder = os.path.join(parent, f"tapmint-{VERSION}-linux-{self.MACHINE}")
        self.program = os.path.join(self.folder, "tapmint")
        # Writable by the user the program runs as, for its settings file: rate 100.
        os.chmod(self.folder, 0o777)
        with open(os.path.join(self.folder, "Tapmint.INI"), "w") as file:
            file.write(stored(100))
        self.link = os.path.join(place, "tapmint-link")
        os.symlink(self.program, self.link)
        # The mount namespace in which /tmp, /proc, /sys and /dev appear inside the root.
        self.holder = subprocess.Popen([IN_ROOT, "--hold", self.root], stdout=subprocess.PIPE,
                                       text=True)
        self.addCleanup(self.holder.wait)
        self.addCleanup(self.holder.kill)
        if self.holder.stdout.readline().strip() != "ready":
            self.skipTest("cannot mount inside the root (unshare -m needs root)")

    def in_root(self, argv, as_user=True):
        if as_user and os.geteuid() == 0:
            argv = ["setpriv", f"--reuid={TEST_UID}", f"--regid={TEST_UID}", "--clear-groups",
                    *argv]
        return [IN_ROOT, str(self.holder.pid), self.root, *argv]

    def run_in_root(self, argv, **kwargs):
        return subprocess.run(self.in_root(argv, as_user=False), capture_output=True, text=True,
                              timeout=120, **kwargs)

    def test_the_root_lacks_qt_and_cjk_fonts_and_every_library_is_found(self):
        # What makes this root a fair test: neither Qt nor a font with the window's texts.
        libraries = self.run_in_root(["sh", "-c", f"ls /usr/lib/{self.MULTIARCH}"]).stdout
        self.assertIn("libc.so.6", libraries)
        self.assertNotIn("libQt6", libraries)
        self.assertNotIn("libicu", libraries)
        fonts = self.run_in_root(["fc-list", ":charset=81ea", "family"])  # 自
        self.assertEqual((fonts.returncode, fonts.stdout), (0, ""))
        files = elf_files(self.folder)
        self.assertGreater(len(files), 20)
        for path in files:
            with self.subTest(os.path.relpath(path, self.folder)):
                result = self.run_in_root(["ldd", path])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("not found", result.stdout)
                # Qt and ICU come from the archive. (A small library that the archive carries
                # and the root's own libraries load too, such as libbsd, may come from the root:
                # a process holds one library of each name.)
                for name, found in re.findall(r"^\s*(\S+) => (.+) \(0x[0-9a-f]+\)$",
                                              result.stdout, re.M):
                    if name.startswith(("libQt6", "libicu")):
                        self.assertEqual(os.path.realpath(found),
                                         os.path.join(self.folder, "lib", name))

    def test_on_x11_ctrl_f11_clicks_the_title_counts_and_the_texts_are_drawn(self):
        require("Xvfb", "xdotool", "import", "openbox")
        runtime = tempfile.mkdtemp(prefix="tapmint-runtime-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        os.chown(runtime, TEST_UID, TEST_UID)
        # Started through the symbolic link, from the root's own folder.
        check_run_on_x11(self, self.in_root([self.link]), runtime, self.ROOT_NAME)

    def test_on_wayland_the_window_comes_up_and_clicks(self):
        # sway's config runs `tapmint --start` through the link, whose path has no spaces.
        sway = Sway(self.link)
        self.addCleanup(sway.close)
        target = sway.start_target()
        process = subprocess.Popen(self.in_root([self.program]), env=sway.env,
                                   stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        found = wait_until(lambda: [w for w in sway.windows() if w[3] == DESIGN_TITLE], 30)
        self.assertTrue(found, sway.windows())
        window = found[0][0]
        # The keys' commands reach the program through its name on the session bus.
        self.assertTrue(sway.wait_bus_name("org.tapmint.Tapmint"))
        sway.move_pointer(120, 120)  # on the click target, beside the floating window
        # The keys that sway's config binds to `tapmint --start` and `--stop`.
        sway.key("F11")
        time.sleep(1.0)
        sway.key("F12")
        self.assertTrue(
            wait_until(lambda: time.monotonic() - max(target.presses() or [0]) > 0.5, 5),
            "the clicks went on after the stop key")
        presses = len(target.presses())
        print(f"{self.ROOT_NAME}, sway: {presses} clicks in about a second at rate 100")
        self.assertGreaterEqual(presses, 20)
        self.assertTrue(wait_until(lambda: sway.title(window) == str(presses), 5),
                        (sway.title(window), presses))
        # Closed as a user closes it, again if a busy machine's compositor lost the request;
        # standard error is read meanwhile, so that the program never waits on a full pipe.
        errors = ""
        for _ in range(3):
            if window in [w[0] for w in sway.windows()]:
                sway.close_window(window)
            try:
                errors += process.communicate(timeout=10)[1]
                break
            except subprocess.TimeoutExpired:
                continue
        self.assertEqual(process.wait(10), 0, errors)


class Bookworm(MinimalRootTest, unittest.TestCase):
    ROOT_NAME = "bookworm-minimal"


class Forky(MinimalRootTest, unittest.TestCase):
    ROOT_NAME = "forky-minimal"


class BookwormArm64(MinimalRootTest, unittest.TestCase):
    """The arm64 archive in an arm64 Debian 12 root, as on Raspberry Pi OS 12, every program of
    the root run through qemu-user."""

    ROOT_NAME = "bookworm-minimal-arm64"
    MACHINE = "aarch64"
    MULTIARCH = "aarch64-linux-gnu"

    def setUp(self):
        if not os.path.exists("/proc/sys/fs/binfmt_misc/qemu-aarch64"):
            self.skipTest("arm64 programs cannot run here: qemu-aarch64 is not registered with "
                          "binfmt_misc (scripts/debian-root.sh minimal12-arm64 registers it)")
        super().setUp()


if __name__ == "__main__":
    unittest.main()
