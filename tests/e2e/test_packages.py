"""Checks of the packages that scripts/package.sh leaves in dist/: the Debian package with the
checkers Debian uses, its contents run from an extracted tree (never installed into the machine),
the portable archive run from an awkward folder, and the Windows zips."""

import gzip
import hashlib
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile

from harness import median_interval, stored, wait_until

DIST = os.environ.get("TAPMINT_DIST", "")
VERSION = os.environ.get("TAPMINT_VERSION", "")
APP_ID = "org.tapmint.Tapmint"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DEB = os.path.join(DIST, f"tapmint_{VERSION}_amd64.deb")
# Every architecture's package, for the checks that read a package without running it.
DEBS = {architecture: os.path.join(DIST, f"tapmint_{VERSION}_{architecture}.deb")
        for architecture in ("amd64", "arm64")}
PORTABLE = os.path.join(DIST, f"tapmint-{VERSION}-linux-x86_64.tar.gz")
ODD_FOLDER = "Tapmint Ordner ü 点击"  # a space and characters beyond ASCII

if not os.path.isfile(os.path.join(DIST, "SHA256SUMS")):
    # Reported by ctest as skipped: the test command makes the packages before it runs the tests.
    print(f"no packages in {DIST!r}: scripts/package.sh makes them", file=sys.stderr)
    sys.exit(77)


def run(*argv, env=None, cwd=None):
    return subprocess.run(argv, capture_output=True, text=True, env=env, cwd=cwd, timeout=120)


def extract_deb(test, deb=DEB):
    """The package's files in a temporary root, readable by every user."""
    root = tempfile.mkdtemp(prefix="tapmint-deb-")
    test.addCleanup(shutil.rmtree, root, ignore_errors=True)
    os.chmod(root, 0o755)
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    return root


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    assert header[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", header[16:24])


class DistTest(unittest.TestCase):
    def test_checksums_cover_every_package(self):
        with open(os.path.join(DIST, "SHA256SUMS")) as file:
            sums = dict(reversed(line.split(None, 1)) for line in file.read().splitlines())
        sums = {name.strip().lstrip("*"): digest for name, digest in sums.items()}
        packages = sorted(n for n in os.listdir(DIST) if n != "SHA256SUMS")
        self.assertEqual(sorted(sums), packages)
        self.assertIn(os.path.basename(DEB), packages)
        self.assertIn(os.path.basename(PORTABLE), packages)
        self.assertIn(os.path.basename(DEBS["arm64"]), packages)
        self.assertIn(f"tapmint-{VERSION}-linux-aarch64.tar.gz", packages)
        self.assertIn(f"Tapmint-{VERSION}-windows-x64.zip", packages)
        for name in packages:
            with open(os.path.join(DIST, name), "rb") as file:
                self.assertEqual(hashlib.sha256(file.read()).hexdigest(), sums[name], name)


class DebianPackageTest(unittest.TestCase):
    def test_lintian_finds_no_errors_or_warnings(self):
        for architecture, deb in DEBS.items():
            with self.subTest(architecture):
                result = run("lintian", "--fail-on", "error,warning", "--pedantic", deb)
                self.assertEqual(result.returncode, 0, result.stdout)
                print(f"{architecture}: {result.stdout or 'lintian: no tags'}")

    def test_menu_entry_and_metainfo_validate(self):
        root = extract_deb(self)
        entry = os.path.join(root, "usr/share/applications", f"{APP_ID}.desktop")
        result = run("desktop-file-validate", entry)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        metainfo = os.path.join(root, "usr/share/metainfo", f"{APP_ID}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", "--no-color", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout)
        # Clean: no error, warning or info, only the pedantic note on the capitals of the id.
        self.assertEqual([line for line in result.stdout.splitlines() if re.match(r"^[EWI]:", line)],
                         [], result.stdout)
        with open(metainfo) as file:
            text = file.read()
        self.assertIn(f'<release version="{VERSION}"', text)
        self.assertRegex(text, r"<image>https://\S+/docs/screenshot-linux\.png</image>")

    def test_contents_are_exactly_the_intended_files(self):
        for architecture, deb in DEBS.items():
            with self.subTest(architecture):
                self.check_contents(deb, architecture)

    def check_contents(self, deb, architecture):
        listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
        files, folders = {}, set()
        for line in listing:
            mode, owner, _size, _day, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            path = path.removeprefix(".")
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
                folders.add(path.rstrip("/"))
            else:
                files[path] = mode
        expected = {
            "/usr/bin/tapmint": "-rwxr-xr-x",
            f"/usr/share/applications/{APP_ID}.desktop": "-rw-r--r--",
            f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg": "-rw-r--r--",
            f"/usr/share/metainfo/{APP_ID}.metainfo.xml": "-rw-r--r--",
            "/usr/share/man/man1/tapmint.1.gz": "-rw-r--r--",
            "/usr/share/doc/tapmint/copyright": "-rw-r--r--",
            "/usr/share/doc/tapmint/changelog.gz": "-rw-r--r--",
        }
        for size in ICON_SIZES:
            expected[f"/usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png"] = "-rw-r--r--"
        self.assertEqual(files, expected)
        for folder in folders:  # no folder of its own, only those that lead to the files
            self.assertTrue(any(p.startswith(folder + "/") for p in files), folder)

        root = extract_deb(self, deb)
        for size in ICON_SIZES:
            icon = os.path.join(root, f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png")
            self.assertEqual(png_size(icon), (size, size))
        with gzip.open(os.path.join(root, "usr/share/man/man1/tapmint.1.gz"), "rt") as file:
            self.assertIn(f"Tapmint {VERSION}", file.read())
        with open(os.path.join(root, "usr/share/doc/tapmint/copyright")) as file:
            self.assertTrue(file.readline().startswith(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))

        fields = run("dpkg-deb", "--field", deb, "Package", "Version", "Architecture",
                     "Depends").stdout
        self.assertIn("Package: tapmint\n", fields)
        self.assertIn(f"Version: {VERSION}\n", fields)
        self.assertIn(f"Architecture: {architecture}\n", fields)
        depends = [d.strip() for d in re.search(r"Depends: (.*)", fields).group(1).split(",")]
        # The program carries the glyphs of its texts: no font package.
        self.assertEqual([d for d in depends if "font" in d], [])
        # The package that holds the xcb platform plugin, which Qt loads at run time.
        owner = run("dpkg-query", "--search", "*/qt6/plugins/platforms/libqxcb.so").stdout
        plugin_package = owner.split(":")[0]
        self.assertTrue(any(d.split()[0] == plugin_package for d in depends), depends)
        self.assertIn("qt6-wayland", depends)  # the Wayland platform plugin
        for library in ("libqt6widgets6", "libxcb-xtest0", "libc6"):  # from dpkg-shlibdeps
            self.assertTrue(any(d.split()[0] == library for d in depends), depends)


class CommandLineTest(unittest.TestCase):
    """--version, --help and unknown options of every Linux binary shipped, without a display."""

    def binaries(self):
        root = extract_deb(self)
        folder = tempfile.mkdtemp(prefix="tapmint-portable-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        subprocess.run(["tar", "-xzf", PORTABLE, "-C", folder], check=True)
        return {"deb": os.path.join(root, "usr/bin/tapmint"),
                "portable": os.path.join(folder, f"tapmint-{VERSION}-linux-x86_64", "tapmint")}

    def test_every_linux_binary_answers_version_help_and_unknown_options(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for kind, binary in self.binaries().items():
            with self.subTest(kind):
                result = run(binary, "--version", env=env)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, f"tapmint {VERSION}\n", ""))
                result = run(binary, "--help", env=env)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith("Usage: tapmint [OPTION]...\n"))
                self.assertIn("--version", result.stdout)
                result = run(binary, "--frobnicate", env=env)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertEqual(result.stderr,
                                 "tapmint: unknown option '--frobnicate'; see 'tapmint --help'\n")


# The tests that run the packaged programs drive them as test_linux does.
from test_linux import TITLE, TapmintTest  # noqa: E402


class PackagedProgramTest(TapmintTest):
    def launch_program(self, path, env_extra, user=None, cwd=None):
        argv = [path]
        env = dict(self.desktop.env, **env_extra)
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv
            runtime = tempfile.mkdtemp(prefix="tapmint-runtime-")
            os.chown(runtime, user, user)
            env["XDG_RUNTIME_DIR"] = runtime
        if cwd is None:
            cwd = tempfile.mkdtemp(prefix="tapmint-cwd-")
            os.chmod(cwd, 0o777)
        process = self.desktop.spawn(argv, cwd=cwd, env=env, stderr=subprocess.PIPE, text=True)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        return process, window

    def folder(self, prefix, mode=0o755):
        path = tempfile.mkdtemp(prefix=prefix)
        os.chmod(path, mode)
        self.addCleanup(lambda: (os.chmod(path, 0o755), shutil.rmtree(path, ignore_errors=True)))
        return path

    def read(self, path):
        try:
            with open(path, "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def everything_in(self, folder):
        found = []
        for parent, folders, files in os.walk(folder):
            found += [os.path.relpath(os.path.join(parent, name), folder) for name in folders + files]
        return sorted(found)


class InstalledProgramTest(PackagedProgramTest):
    """The Debian package's program, run from its extracted tree with a home of its own."""

    def setUp(self):
        super().setUp()
        self.root = extract_deb(self)
        self.binary = os.path.join(self.root, "usr/bin/tapmint")
        self.home = self.folder("tapmint-home-")

    def test_clicks_and_the_confirm_writes_the_config_folder(self):
        config = os.path.join(self.home, "config")
        cases = [("XDG_CONFIG_HOME set", {"HOME": self.home, "XDG_CONFIG_HOME": config},
                  os.path.join(config, "tapmint", "Tapmint.INI")),
                 ("HOME alone", {"HOME": self.home, "XDG_CONFIG_HOME": ""},
                  os.path.join(self.home, ".config", "tapmint", "Tapmint.INI"))]
        for name, env, ini in cases:
            with self.subTest(name):
                process, window = self.launch_program(self.binary, env)
                before = len(self.target.presses())
                self.run_for(0.6)
                self.assertGreaterEqual(len(self.target.presses()), before + 3)
                time.sleep(0.2)
                self.assertIsNone(self.read(ini))  # starting only reads
                self.confirm(window, ["Next"])  # Page Down from 10 gives 12
                self.assertTrue(wait_until(lambda: self.read(ini) == stored(12).encode(), 5),
                                self.read(ini))
                self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(ini)).st_mode), 0o700)
                self.desktop.close_window(window)
                self.assert_exits_zero(process)
        self.assertFalse(os.path.exists(os.path.join(self.root, "usr/bin/Tapmint.INI")))

    def test_stored_rate_in_the_config_folder_is_applied(self):
        config = os.path.join(self.home, ".config", "tapmint")
        os.makedirs(config)
        ini = os.path.join(config, "Tapmint.INI")
        with open(ini, "w") as file:
            file.write(stored(50))
        process, window = self.launch_program(self.binary, {"HOME": self.home})
        self.run_for(0.5)
        presses = self.target.presses()
        self.assertGreaterEqual(len(presses), 8)
        self.assertAlmostEqual(median_interval(presses) * 1000, 20, delta=4)
        self.confirm(window, ["Next"])
        self.assertTrue(wait_until(lambda: self.read(ini) == stored(52).encode(), 5))

    def test_unwritable_config_folder_shows_the_write_error(self):
        # The program runs as another user, who can write neither folder.
        config_home = self.folder("tapmint-config-", 0o555)
        existing = self.folder("tapmint-config-")
        os.mkdir(os.path.join(existing, "tapmint"), 0o555)
        for name, config in (("folder cannot be made", config_home),
                             ("folder cannot be written", existing)):
            with self.subTest(name):
                ini = os.path.join(config, "tapmint", "Tapmint.INI")
                process, window = self.launch_program(
                    self.binary, {"HOME": self.home, "XDG_CONFIG_HOME": config}, user=65534)
                self.confirm(window)
                box, (caption, text) = self.box(process.pid)
                self.assertEqual((caption, text), (TITLE, f"Unable to write to {ini}."))
                self.close_box(box)
                self.assertEqual(os.listdir(config), [] if config == config_home else ["tapmint"])
                self.desktop.close_window(window)
                self.assert_exits_zero(process)


class PortableArchiveTest(PackagedProgramTest):
    def test_runs_from_an_odd_folder_and_keeps_its_settings_beside_itself(self):
        place = os.path.join(self.folder("tapmint-unpacked-"), ODD_FOLDER)
        os.mkdir(place)
        with tarfile.open(PORTABLE) as archive:
            names = sorted(archive.getnames())
            top = f"tapmint-{VERSION}-linux-x86_64"
            # A plain program at the top; Qt, its plugins and the licences in folders beside it.
            self.assertEqual([n for n in names if n.count("/") <= 1],
                             [top] + [f"{top}/{n}" for n in (
                                 "LICENSE", "README.md", "THIRD-PARTY-NOTICES.txt", "lib",
                                 "licenses", "org.tapmint.Tapmint.svg", "plugins", "qt.conf",
                                 "tapmint")])
            self.assertEqual(archive.getmember(f"{top}/tapmint").mode & 0o777, 0o755)
            self.assertEqual(
                sorted(n[len(top) + 9:] for n in names if n.startswith(f"{top}/plugins/")
                       and n.endswith(".so")),
                ["platforms/libqwayland-generic.so", "platforms/libqxcb.so",
                 "wayland-decoration-client/libbradient.so",
                 "wayland-graphics-integration-client/libqt-plugin-wayland-egl.so",
                 "wayland-shell-integration/libxdg-shell.so"])
            for library in ("libQt6Core.so.6", "libQt6Widgets.so.6", "libQt6XcbQpa.so.6",
                            "libQt6WaylandClient.so.6", "libxcb-xtest.so.0"):
                self.assertIn(f"{top}/lib/{library}", names)
            self.assertTrue(any(re.fullmatch(rf"{top}/lib/libicuuc\.so\.\d+", n) for n in names))
            # Taken from the system, which has them on every desktop.
            for library in ("libc.so.6", "libX11.so.6", "libxcb.so.1", "libwayland-client.so.0",
                            "libfontconfig.so.1", "libdbus-1.so.3"):
                self.assertNotIn(f"{top}/lib/{library}", names)
            notices = archive.extractfile(f"{top}/THIRD-PARTY-NOTICES.txt").read().decode()
            self.assertIn("lib/libQt6Core.so.6", notices)
            self.assertIn("GNU Lesser General Public", notices)
            for licence in ("LGPL-3", "GPL-3", "OFL-1.1.txt", "libqt6core6.copyright"):
                self.assertIn(f"{top}/licenses/{licence}", names)
            self.assertTrue(any(re.fullmatch(rf"{top}/licenses/libicu\d+\.copyright", n)
                                for n in names))
        # Unpacked as a user unpacks it.
        subprocess.run(["tar", "-xzf", PORTABLE, "-C", place], check=True)
        folder = os.path.join(place, top)
        ini = os.path.join(folder, "Tapmint.INI")
        home = self.folder("tapmint-home-")
        env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config")}

        process, window = self.launch_program("./tapmint", env, cwd=folder)
        self.run_for(0.5)
        self.assertGreaterEqual(len(self.target.presses()), 3)
        self.confirm(window, ["Next"])
        self.assertTrue(wait_until(lambda: self.read(ini) == stored(12).encode(), 5))
        self.desktop.close_window(window)
        self.assert_exits_zero(process)

        # Started again from elsewhere, by its full path: the stored rate comes back.
        process, window = self.launch_program(os.path.join(folder, "tapmint"), env)
        before = len(self.target.presses())
        self.run_for(0.7)
        presses = self.target.presses()[before:]
        self.assertGreaterEqual(len(presses), 4)
        self.assertAlmostEqual(median_interval(presses) * 1000, 83, delta=12)
        # Nothing in the user's configuration folders (D-Bus keeps its own files in the home).
        self.assertFalse(os.path.exists(env["XDG_CONFIG_HOME"]))
        self.assertEqual([p for p in self.everything_in(home) if "apmint" in p], [])


# The zips' programs run under Wine as test_wine runs them.
from test_wine import DESIGN_TITLE, WineTest  # noqa: E402

# DLLs that every Windows has; anything else would have to travel with the exe.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "msvcrt.dll",
               "advapi32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "uxtheme.dll",
               "dwmapi.dll", "shcore.dll", "winmm.dll", "ntdll.dll", "ucrtbase.dll"}
PE_ARCHITECTURES = {"pei-x86-64": "x64", "pei-i386": "x86", "pei-aarch64-little": "arm64"}


def windows_zips():
    pattern = re.compile(rf"^Tapmint-{re.escape(VERSION)}-windows-(\w+)\.zip$")
    return {m.group(1): os.path.join(DIST, m.group(0))
            for m in map(pattern.match, sorted(os.listdir(DIST))) if m}


def file_version(exe_bytes):
    """The file version of the exe's version resource, from its VS_FIXEDFILEINFO."""
    at = exe_bytes.index(struct.pack("<I", 0xFEEF04BD))
    most, least = struct.unpack_from("<II", exe_bytes, at + 8)
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


class WindowsZipContentsTest(unittest.TestCase):
    def test_each_zip_holds_the_exe_readme_and_licences_and_the_exe_imports_only_system_dlls(self):
        zips = windows_zips()
        self.assertIn("x64", zips)
        for arch, path in zips.items():
            with self.subTest(arch), tempfile.TemporaryDirectory() as folder:
                with zipfile.ZipFile(path) as archive:
                    self.assertEqual(sorted(archive.namelist()),
                                     ["LICENSE.txt", "README.md", "THIRD-PARTY-NOTICES.txt",
                                      "Tapmint.exe"])
                    archive.extractall(folder)
                exe = os.path.join(folder, "Tapmint.exe")
                dump = run(os.environ.get("TAPMINT_OBJDUMP", "objdump"), "-p", exe).stdout
                self.assertEqual(PE_ARCHITECTURES.get(re.search(r"file format (\S+)", dump)
                                                      .group(1)), arch)
                imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertTrue(imports, dump)
                self.assertEqual(imports - SYSTEM_DLLS, set())
                with open(exe, "rb") as file:
                    self.assertEqual(file_version(file.read()), f"{VERSION}.0")


class WindowsZipRunTest(WineTest):
    def test_the_x64_exe_starts_under_wine_from_an_odd_folder(self):
        place = os.path.join(tempfile.mkdtemp(prefix="tapmint-unzipped-"), ODD_FOLDER)
        self.addCleanup(shutil.rmtree, os.path.dirname(place), ignore_errors=True)
        with zipfile.ZipFile(windows_zips()["x64"]) as archive:
            archive.extractall(place)
        exe = os.path.join(place, "Tapmint.exe")
        os.chmod(exe, 0o755)
        self.desktop.wine(exe, cwd=tempfile.gettempdir(), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
        window = self.main_window()
        self.assertEqual(window["text"], DESIGN_TITLE)
        self.run_for(0.5)
        self.assertGreaterEqual(len(self.target.presses()), 2)


if __name__ == "__main__":
    unittest.main()
