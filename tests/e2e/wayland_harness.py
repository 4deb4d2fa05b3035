"""Drives real programs on Wayland compositors of the test's own: sway on its headless backend, a
session bus of the test's own, the Wayland click target, key presses through the compositor's
input pipeline (wtype's virtual keyboard) and window titles read from the compositor."""

import functools
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import ClickTarget, processes, wait_until

# sway refuses to run as root, so under root every program of a Wayland session runs as this
# user, in no group. It must have an entry in the user database: the session bus refuses to start
# for a user that has none, and the tests change no system file to add one.
TEST_UID = 65534


def require_root(root, built_by, fixture):
    """Skips a module's tests where the Debian root that they run in is missing: `built_by`
    could not build it, and the output of the ctest entry `fixture` says why."""
    if not os.path.exists(os.path.join(root, ".tapmint-packages")):
        raise unittest.SkipTest(f"no root at {root}: {built_by} could not build it (see the "
                                f"output of {fixture})")


def require(*programs):
    """Skips the test, with its reason, when a program that the stack needs is not installed."""
    missing = [program for program in programs if shutil.which(program) is None]
    if missing:
        raise unittest.SkipTest("not installed: " + ", ".join(missing))


def child_processes(parent, name):
    """The processes of this name whose parent is `parent`."""
    return [p.pid for p in processes() if p.parent == parent and p.name == name]


class WaylandSession:
    """A runtime folder, HOME and session bus for one test, and the programs that run in them. Every
    program runs as the test user when the tests run as root."""

    # A session bus that knows no service of the machine, so that nothing starts by itself
    # unless a session puts its service file into the bus's own folder.
    BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={runtime}/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{runtime}/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init_subclass__(cls, **kwargs):
        """A stack whose start-up fails half way (a skip included) closes what it has started:
        the programs left running would hold the test's output open, and ctest would wait for
        them until its timeout."""
        super().__init_subclass__(**kwargs)
        start = cls.__init__

        @functools.wraps(start)
        def init(self, *args, **start_kwargs):
            try:
                start(self, *args, **start_kwargs)
            except BaseException:
                self.close()
                raise
        cls.__init__ = init

    def __init__(self, as_test_user=True, services=(), system_root=None, bus_env=None):
        self.processes = []
        self.as_root = os.geteuid() == 0 and as_test_user
        self.system_root = system_root
        self.runtime = tempfile.mkdtemp(prefix="tapmint-wayland-")
        self.home = os.path.join(self.runtime, "home")
        os.makedirs(self.home)
        if self.as_root:
            os.chmod(self.runtime, 0o700)
            for folder in (self.runtime, self.home):
                os.chown(folder, TEST_UID, TEST_UID)
        self.helpers = os.environ.get("TAPMINT_E2E_HELPERS", "")
        self.helpers_source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland")
        if system_root:
            self.holder = subprocess.Popen(
                [os.path.join(self.helpers_source, "in-root"), "--hold", system_root,
                 *self._trees()],
                stdout=subprocess.PIPE, text=True)
            if self.holder.stdout.readline().strip() != "ready":
                self.holder.wait()
                raise unittest.SkipTest("cannot mount inside the root (unshare -m needs root)")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local/state"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "LANG": "C.UTF-8",
        }
        os.makedirs(os.path.join(self.runtime, "services"))
        for service in services:
            shutil.copy(os.path.join(system_root or "/", "usr/share/dbus-1/services",
                                     service + ".service"),
                        os.path.join(self.runtime, "services"))
        bus_config = os.path.join(self.runtime, "bus.conf")
        self.write(bus_config, self.BUS_CONFIG.format(runtime=self.runtime))
        self.bus = self.spawn(["dbus-daemon", f"--config-file={bus_config}", "--nofork",
                               "--nopidfile", "--print-address=1"],
                              env=dict(self.env, **(bus_env or {})),
                              stdout=subprocess.PIPE, stderr=self._bus_log(), text=True)
        address = self.bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("the session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _trees(self):
        """The source and build folders the tests' programs come from, outermost only."""
        source = os.path.dirname(os.path.dirname(os.path.dirname(self.helpers_source)))
        folders = [source, self.helpers, os.path.dirname(os.environ.get("TAPMINT_BINARY", ""))]
        folders = sorted({os.path.realpath(folder) for folder in folders if folder})
        outermost = []
        for folder in folders:
            if not any(folder.startswith(kept + os.sep) for kept in outermost):
                outermost.append(folder)
        return outermost

    def _bus_log(self):
        self.bus_log = open(os.path.join(self.runtime, "bus.log"), "w")
        return self.bus_log

    def wrap(self, argv, in_root=True):
        """`in_root` False: a program of this machine (a test helper built here), run beside the
        root's programs; it reaches them through the runtime folder, which both share."""
        if self.as_root:
            argv = ["setpriv", f"--reuid={TEST_UID}", f"--regid={TEST_UID}", "--clear-groups",
                    *argv]
        if self.system_root and in_root:
            return [os.path.join(self.helpers_source, "in-root"), str(self.holder.pid),
                    self.system_root, *argv]
        return argv

    def spawn(self, argv, env=None, in_root=True, **kwargs):
        process = subprocess.Popen(self.wrap(argv, in_root), env=env or self.env, **kwargs)
        self.processes.append(process)
        return process

    def run(self, argv, env=None, in_root=True, **kwargs):
        kwargs.setdefault("capture_output", True)
        kwargs.setdefault("text", True)
        kwargs.setdefault("timeout", 30)
        return subprocess.run(self.wrap(argv, in_root), env=env or self.env, **kwargs)

    def wait_bus_name(self, name, timeout=20):
        def owned():
            result = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus.NameHasOwner", name])
            return "true" in result.stdout
        return wait_until(owned, timeout)

    def write(self, path, text, mode=0o644):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)
        os.chmod(path, mode)
        if self.as_root:
            os.chown(path, TEST_UID, TEST_UID)

    def close(self):
        """Ends every program of the session and removes its folders; also after a start-up that
        failed half way, and more than once."""
        for process in reversed(getattr(self, "processes", [])):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
            process.wait()
        self.processes = []
        if getattr(self, "holder", None):
            self.holder.kill()
            self.holder.wait()
            self.holder = None
        self.close_files("bus_log")
        if hasattr(self, "runtime"):
            shutil.rmtree(self.runtime, ignore_errors=True)

    def close_files(self, *names):
        """Closes the session's files of these attribute names that were opened."""
        for name in names:
            if getattr(self, name, None):
                getattr(self, name).close()


class Sway(WaylandSession):
    """sway on its headless backend, without input devices, its software renderer, and a config
    that binds Ctrl+F11 and Ctrl+F12 to `tapmint --start` and `--stop`. Tapmint's window floats in
    the middle; the click target, tiled, fills the output around it."""

    WIDTH, HEIGHT = 1280, 800
    # What a machine with KDE and GNOME installed beside sway has on its session bus: the portal
    # frontend and both desktops' backends of it, each started on demand, none of whose desktops
    # runs here.
    FOREIGN_PORTALS = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.kde",
                       "org.freedesktop.impl.portal.desktop.gnome",
                       "org.freedesktop.impl.portal.PermissionStore")
    # KDE's global shortcuts service, which KDE's backend asks for keys, where it is installed.
    KDE_SHORTCUTS = "org.kde.kglobalaccel"

    def __init__(self, tapmint, foreign_portals=False, system_root=None):
        """`system_root`: a Debian root of a newer sway (scripts/debian-root.sh forky) in which
        every program of the session runs; the machine's own sway without it."""
        if system_root:
            missing = [program for program in ("sway", "swaymsg", "wtype", "dbus-daemon")
                       if not os.path.exists(os.path.join(system_root, "usr/bin", program))]
            if missing:
                raise unittest.SkipTest("not installed in the root: " + ", ".join(missing))
        else:
            require("sway", "swaymsg", "wtype", "dbus-daemon")
        services = ()
        if foreign_portals:
            missing = [name for name in self.FOREIGN_PORTALS if not os.path.exists(
                f"/usr/share/dbus-1/services/{name}.service")]
            if missing:
                raise unittest.SkipTest("not installed: " + ", ".join(missing))
            services = self.FOREIGN_PORTALS
            if os.path.exists(f"/usr/share/dbus-1/services/{self.KDE_SHORTCUTS}.service"):
                services += (self.KDE_SHORTCUTS,)
        super().__init__(services=services, system_root=system_root)
        config = os.path.join(self.runtime, "sway.config")
        self.write(config, "\n".join([
            f"output * resolution {self.WIDTH}x{self.HEIGHT} position 0 0",
            "default_border none",
            "focus_follows_mouse no",
            f"bindsym Ctrl+F11 exec {tapmint} --start",
            f"bindsym Ctrl+F12 exec {tapmint} --stop",
            # Held to click, as README binds it: the press starts, the release stops; sway runs
            # a binding again at every auto-repeat unless told not to.
            f"bindsym --no-repeat Ctrl+F9 exec {tapmint} --start",
            f"bindsym --release Ctrl+F9 exec {tapmint} --stop",
            'for_window [app_id="org.tapmint.Tapmint"] floating enable',
            "",
        ]))
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                        WLR_LIBINPUT_NO_DEVICES="1", XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP="sway")
        self.log = open(os.path.join(self.runtime, "sway.log"), "w")
        self.sway = self.spawn(["sway", "--config", config], stdout=self.log, stderr=self.log)
        sockets = wait_until(self._sockets, 20)
        if not sockets:
            raise unittest.SkipTest("sway did not start: " + self._log_tail())
        self.env["WAYLAND_DISPLAY"], self.env["SWAYSOCK"] = sockets
        if not wait_until(lambda: self.swaymsg("-t", "get_version", check=False) is not None, 10):
            raise unittest.SkipTest("sway does not answer: " + self._log_tail())
        # As a sway session's config does, so that the services the bus starts find the display.
        self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                  "/org/freedesktop/DBus", "--method",
                  "org.freedesktop.DBus.UpdateActivationEnvironment",
                  str({name: self.env[name] for name in (
                      "WAYLAND_DISPLAY", "SWAYSOCK", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE")})])

    def _sockets(self):
        if self.sway.poll() is not None:
            return None
        names = os.listdir(self.runtime)
        display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if display and ipc:
            return display[0], os.path.join(self.runtime, ipc[0])
        return None

    def _log_tail(self):
        self.log.flush()
        with open(self.log.name) as file:
            lines = [line.strip() for line in file if line.strip()]
        return lines[-1] if lines else "no output"

    def close(self):
        super().close()
        self.close_files("log")

    def swaymsg(self, *args, check=True):
        result = self.run(["swaymsg", "--raw", *args])
        if result.returncode != 0:
            if check:
                raise RuntimeError(f"swaymsg {args}: {result.stdout}{result.stderr}")
            return None
        return json.loads(result.stdout) if result.stdout.strip() else {}

    def key(self, *keys, modifier="ctrl"):
        """Presses each key with the modifier held, through a virtual keyboard; returns the
        monotonic time just before."""
        at = time.monotonic()
        argv = ["wtype", "-M", modifier]
        for key in keys:
            argv += ["-k", key]
        argv += ["-m", modifier]
        result = self.run(argv)
        if result.returncode != 0:
            raise RuntimeError(f"wtype: {result.stderr}")
        return at

    def hold(self, key, seconds, modifier="ctrl"):
        """Holds the key down with the modifier for `seconds` through a virtual keyboard, then
        lets both go; returns the monotonic times before the press and after the release."""
        at = time.monotonic()
        result = self.run(["wtype", "-M", modifier, "-P", key, "-s", str(int(seconds * 1000)),
                           "-p", key, "-m", modifier])
        if result.returncode != 0:
            raise RuntimeError(f"wtype: {result.stderr}")
        return at, time.monotonic()

    def move_pointer(self, x, y):
        self.swaymsg(f"seat seat0 cursor set {x} {y}")

    def windows(self, pid=None):
        """Every window in the tree as (id, pid, app id, name)."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append((node["id"], node["pid"], node.get("app_id"), node.get("name")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.swaymsg("-t", "get_tree"))
        return [w for w in found if pid is None or w[1] == pid]

    def window_names(self, pid):
        return [name for _, _, _, name in self.windows(pid)]

    def wait_window(self, pid, name_prefix="", timeout=20):
        found = wait_until(lambda: [w for w in self.windows(pid) if (w[3] or "").startswith(
            name_prefix)], timeout)
        if not found:
            raise AssertionError(f"no window {name_prefix!r} of process {pid} appeared: "
                                 f"{self.windows()}")
        return found[0][0]

    def title(self, window):
        for id_, _, _, name in self.windows():
            if id_ == window:
                return name
        return None

    def close_window(self, window):
        self.swaymsg(f"[con_id={window}] kill")

    def end(self, process):
        """Closes a program's windows as a user would, and kills it if that does not end it."""
        if process.poll() is None:
            for window, *_ in self.windows(process.pid):
                self.close_window(window)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def start_target(self):
        return WaylandClickTarget(self)


class WlrootsSession(WaylandSession):
    """A wlroots compositor without a command interface of its own (labwc, weston) on its
    headless backend, run as the test user in a Debian root (scripts/debian-root.sh forky).
    Windows are listed and closed through the foreign toplevel protocol (wl_toplevels) where the
    compositor has it, keys pressed through wtype's virtual keyboard."""

    WIDTH, HEIGHT = 1280, 720

    def __init__(self, system_root, name, argv, env=None, services=(), helpers_in_root=True):
        """`helpers_in_root` False: the tests' own Wayland helpers run on this machine, for a root
        of another architecture (arm64), which has no libraries for them."""
        self.helpers_in_root = helpers_in_root
        missing = [program for program in (argv[0], "wtype", "dbus-daemon")
                   if not os.path.exists(os.path.join(system_root, "usr/bin", program))]
        missing += [name for name in services if not os.path.exists(
            os.path.join(system_root, "usr/share/dbus-1/services", name + ".service"))]
        if missing:
            raise unittest.SkipTest("not installed in the root: " + ", ".join(missing))
        # The bus starts the portals with the session's desktop, which picks their backends.
        super().__init__(services=services, system_root=system_root,
                         bus_env={"XDG_CURRENT_DESKTOP": name})
        self.name = name
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                        WLR_LIBINPUT_NO_DEVICES="1", XDG_SESSION_TYPE="wayland",
                        XDG_CURRENT_DESKTOP=name, **(env or {}))
        self.log = open(os.path.join(self.runtime, name + ".log"), "w")
        self.compositor = self.spawn(argv, stdout=self.log, stderr=subprocess.STDOUT)
        socket = wait_until(self._socket, 20)
        if not socket:
            raise unittest.SkipTest(f"{name} did not start: " + self._log_tail())
        self.env["WAYLAND_DISPLAY"] = socket

    def _socket(self):
        if self.compositor.poll() is not None:
            return None
        names = [n for n in os.listdir(self.runtime) if n.startswith("wayland-")
                 and not n.endswith(".lock")]
        return names[0] if names else None

    def _log_tail(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as file:
            lines = [line.strip() for line in file if line.strip()]
        return lines[-1] if lines else "no output"

    def close(self):
        super().close()
        self.close_files("log")

    def toplevels(self, *args):
        result = self.run([os.path.join(self.helpers, "wl_toplevels"), *args],
                          in_root=self.helpers_in_root)
        if result.returncode != 0:
            raise RuntimeError(f"wl_toplevels {args}: {result.stderr}")
        return result.stdout

    def window_titles(self, app_id="org.tapmint.Tapmint"):
        """The titles of the windows of this app id, in the order the compositor made them."""
        lines = [line.split("\t", 1) for line in self.toplevels("list").splitlines()]
        return [title for found, title in lines if found == app_id]

    def close_window(self, title):
        return int(self.toplevels("close", title).strip() or 0)

    def move_pointer(self, x, y):
        self.toplevels("move", str(x), str(y), str(self.WIDTH), str(self.HEIGHT))

    def key(self, key, modifier="ctrl"):
        at = time.monotonic()
        result = self.run(["wtype", "-M", modifier, "-k", key, "-m", modifier])
        if result.returncode != 0:
            raise RuntimeError(f"wtype: {result.stderr}")
        return at

    def start_target(self):
        return WaylandClickTarget(self, str(self.WIDTH // 2), str(self.HEIGHT // 2), "maximized")


class Labwc(WlrootsSession):
    """labwc, with Ctrl+F11 and Ctrl+F12 bound in its rc.xml to `tapmint --start` and
    `--stop`, as README tells a user to."""

    def __init__(self, tapmint, system_root, foreign_portals=False, helpers_in_root=True):
        """`foreign_portals`: the root's portal frontend with KDE's and GNOME's backends on the
        session bus, as a machine with those desktops installed beside labwc has them."""
        self.rc_xml = "\n".join([
            '<?xml version="1.0"?>',
            "<labwc_config>",
            "  <keyboard>",
            f'    <keybind key="C-F11"><action name="Execute" command="{tapmint} --start"/>'
            "</keybind>",
            f'    <keybind key="C-F12"><action name="Execute" command="{tapmint} --stop"/>'
            "</keybind>",
            "  </keyboard>",
            "</labwc_config>", ""])
        super().__init__(system_root, "labwc", ["labwc"],
                         services=Sway.FOREIGN_PORTALS if foreign_portals else (),
                         helpers_in_root=helpers_in_root)
        if foreign_portals:
            # A portal configuration that hands labwc's portal calls to GNOME's backend, as one
            # that another desktop's package or the user left behind does.
            self.write(os.path.join(self.env["XDG_CONFIG_HOME"], "xdg-desktop-portal",
                                    "labwc-portals.conf"), "[preferred]\ndefault=gnome\n")

    def spawn(self, argv, env=None, **kwargs):
        # The configuration is written once the session's HOME exists, before labwc starts.
        if argv[:1] == ["labwc"]:
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "labwc")
            self.write(os.path.join(folder, "rc.xml"), self.rc_xml)
            if self.as_root:
                for path in (self.env["XDG_CONFIG_HOME"], folder):
                    os.chown(path, TEST_UID, TEST_UID)
        return super().spawn(argv, env, **kwargs)


class Weston(WlrootsSession):
    """weston on its headless backend: no protocol that lets a program click, nor one that lists
    windows, so a program's titles are read from its own Wayland requests (WAYLAND_DEBUG)."""

    def __init__(self, system_root):
        super().__init__(system_root, "weston", [
            "weston", "--backend=headless", "--renderer=pixman", f"--width={self.WIDTH}",
            f"--height={self.HEIGHT}", "--socket=wayland-1", "--idle-time=0"])


class WaylandClickTarget(ClickTarget):
    """The click target as a Wayland client; its times are on the monotonic clock already."""

    def __init__(self, session, *arguments):
        self.events = []
        self.keys = []
        self.places = []
        self.offset = 0.0
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.process = session.spawn([os.path.join(session.helpers, "wl_click_target"),
                                      *arguments], stdout=subprocess.PIPE, text=True,
                                     in_root=getattr(session, "helpers_in_root", True))
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(30):
            raise AssertionError("the Wayland click target did not start")


class KWin(WaylandSession):
    """KWin on its virtual backend with the XDG desktop portal and KDE's backend of it, each test
    in a fresh HOME, since KDE keeps the shortcuts that it gave in kglobalshortcutsrc. KWin gives
    its fake input protocol (for real key presses) only to a program that a desktop file names, so
    the tests' key helper gets one. Window titles come from a KWin script whose print() lines go
    to KWin's standard error."""

    WIDTH, HEIGHT = 1280, 800
    PORTAL_KDE = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"
    PORTAL = "/usr/libexec/xdg-desktop-portal"
    SOCKET = "wayland-tapmint"

    def __init__(self, system_root=None, portals=True, tapmint_entry=True):
        """`system_root`: a Debian root of a newer Plasma (scripts/plasma6-root.sh) in which every
        program of the session runs; the machine's own Plasma without it. `portals`: False for a
        session without the desktop portals. `tapmint_entry`: False for a session in which no
        desktop entry of Tapmint's is installed, as for a copy run from a folder."""
        inside = system_root or "/"
        for program in ("usr/bin/kwin_wayland", "usr/bin/dbus-daemon", "usr/bin/gdbus",
                        self.PORTAL_KDE[1:], self.PORTAL[1:]):
            if not os.path.exists(os.path.join(inside, program)):
                raise unittest.SkipTest(f"not installed: /{program}")
        runtime_env = {}
        services = ["org.freedesktop.impl.portal.PermissionStore"]
        if system_root:
            # Plasma 6's KWin starts the portal itself, through the bus: started by hand as
            # well, the two race. The activated portals get the session's variables from the
            # bus.
            services += ["org.freedesktop.portal.Desktop",
                         "org.freedesktop.impl.portal.desktop.kde"]
            runtime_env = {"WAYLAND_DISPLAY": self.SOCKET, "XDG_CURRENT_DESKTOP": "KDE",
                           "QT_QPA_PLATFORM": "wayland", "XDG_SESSION_TYPE": "wayland"}
        self.stubs = tempfile.mkdtemp(prefix="tapmint-stubs-")
        super().__init__(as_test_user=False, services=services, system_root=system_root,
                         bus_env=dict(runtime_env, PATH=self.stubs_path()))
        self.env.update(XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland",
                        KDE_FULL_SESSION="true", QT_LOGGING_RULES="kwin_scripting=true",
                        XDG_DATA_DIRS="/usr/local/share:/usr/share")
        self.input_helper = os.path.join(self.helpers, "kwin_input")
        applications = os.path.join(self.env["XDG_DATA_HOME"], "applications")
        # Desktop files before KWin starts, which indexes them once: one that grants the key
        # helper KWin's fake input, and Tapmint's own, which its application id names.
        self.write(os.path.join(applications, "tapmint-test-input.desktop"), "\n".join([
            "[Desktop Entry]", "Type=Application", "Name=Tapmint test input",
            f"Exec={self.input_helper}", "NoDisplay=true",
            "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input", ""]))
        # The portal takes an application id only with a desktop file whose program exists.
        if tapmint_entry:
            self.write(os.path.join(applications, "org.tapmint.Tapmint.desktop"), "\n".join([
                "[Desktop Entry]", "Type=Application", "Name=Tapmint",
                "Exec=" + os.environ.get("TAPMINT_BINARY", "tapmint"), ""]))
        # The stub that 5.27's BindShortcuts calls to open System Settings records the call.
        self.write(os.path.join(self.stubs, "xdg-open"),
                   f"#!/bin/sh\necho \"$*\" >> {self.runtime}/xdg-open.log\n", mode=0o755)
        # The installed binary carries a file capability that a container's bounding set may
        # lack, and then exec fails with "Operation not permitted"; a plain copy runs.
        kwin = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(os.path.join(inside, "usr/bin/kwin_wayland"), kwin)
        self.log_path = os.path.join(self.runtime, "kwin.log")
        self.log = open(self.log_path, "w")
        # Plasma 6's KWin fails in Qt's theme set-up without a plain theme.
        kwin_env = dict(self.env, QT_QPA_PLATFORMTHEME="generic") if system_root else self.env
        self.kwin = self.spawn([kwin, "--virtual", "--width", str(self.WIDTH), "--height",
                                str(self.HEIGHT), "--socket", self.SOCKET, "--no-lockscreen"],
                               env=kwin_env, stdout=self.log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.kwin.poll() is not None or os.path.exists(
                os.path.join(self.runtime, self.SOCKET)), 30) or self.kwin.poll() is not None:
            raise unittest.SkipTest("KWin did not start: " + self._log_tail())
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        if not self.wait_bus_name("org.kde.KWin"):
            raise unittest.SkipTest("KWin did not join the session bus")
        self.portal_log = open(os.path.join(self.runtime, "portals.log"), "w")
        if not system_root and portals:
            portal_env = dict(self.env, PATH=self.stubs_path(), QT_QPA_PLATFORM="wayland")
            self.spawn([self.PORTAL_KDE], env=portal_env, stdout=self.portal_log,
                       stderr=subprocess.STDOUT)
            if not self.wait_bus_name("org.freedesktop.impl.portal.desktop.kde"):
                raise unittest.SkipTest("xdg-desktop-portal-kde did not start")
            self.spawn([self.PORTAL], env=portal_env, stdout=self.portal_log,
                       stderr=subprocess.STDOUT)
            if not self.wait_bus_name("org.freedesktop.portal.Desktop"):
                raise unittest.SkipTest("xdg-desktop-portal did not start")
        self.scripts = 0

    def _log_tail(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as file:
            lines = [line.strip() for line in file if line.strip()]
        return lines[-1] if lines else "no output"

    def stubs_path(self):
        return self.stubs + ":" + os.environ.get("PATH", "/usr/bin:/bin")

    def bus_owner_pid(self, name):
        """The process that owns a name on the session bus, or None."""
        result = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", name])
        words = result.stdout.replace("(", " ").replace(",", " ").split()
        return int(words[1]) if result.returncode == 0 and len(words) > 1 else None

    def start_portal_on_demand(self):
        """Lets D-Bus start the desktop portal when it is next called, as a desktop session does
        (Plasma 6's session already does)."""
        if self.system_root:
            return
        self.write(os.path.join(self.runtime, "services", "org.freedesktop.portal.Desktop.service"),
                   f"[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec={self.PORTAL}\n")
        variables = {"WAYLAND_DISPLAY": self.SOCKET, "QT_QPA_PLATFORM": "wayland",
                     "XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_TYPE": "wayland",
                     "PATH": self.stubs_path()}
        for method, arguments in (
                ("UpdateActivationEnvironment",
                 ["{" + ", ".join(f"'{k}': '{v}'" for k, v in variables.items()) + "}"]),
                ("ReloadConfig", [])):
            result = self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                               "--object-path", "/org/freedesktop/DBus", "--method",
                               "org.freedesktop.DBus." + method, *arguments])
            if result.returncode != 0:
                raise RuntimeError(f"{method}: {result.stderr}")

    def close_window(self, pid, caption):
        """Closes the windows of `pid` with this caption, as the user's click on their close
        button would."""
        self.on_windows(f"c.pid == {pid} && c.caption == {json.dumps(caption)}", "c.closeWindow()")

    def close(self):
        super().close()
        self.close_files("log", "portal_log")
        if hasattr(self, "stubs"):
            shutil.rmtree(self.stubs, ignore_errors=True)

    def allow_remote_desktop(self, app_id="org.tapmint.Tapmint"):
        """Gives the permission that Plasma 6 otherwise asks the user for, in the permission
        store, as the user's "Allow" would."""
        result = self.run(["gdbus", "call", "--session", "--dest",
                           "org.freedesktop.impl.portal.PermissionStore", "--object-path",
                           "/org/freedesktop/impl/portal/PermissionStore", "--method",
                           "org.freedesktop.impl.portal.PermissionStore.SetPermission",
                           "kde-authorized", "true", "remote-desktop", app_id, "['yes']"])
        if result.returncode != 0:
            raise RuntimeError(f"permission store: {result.stderr}")

    def script(self, code):
        """Runs a KWin script; returns the lines that it printed."""
        self.scripts += 1
        name = f"tapmint-{self.scripts}"
        marker = f"@@{name}@@"
        path = os.path.join(self.runtime, name + ".js")
        self.write(path, code.replace("print(", f"print('{marker}' + "))
        self.log.flush()
        with open(self.log_path, errors="replace") as file:
            start = len(file.read())
        loaded = self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin",
                           "--object-path", "/Scripting", "--method",
                           "org.kde.kwin.Scripting.loadScript", path, name])
        number = "".join(ch for ch in loaded.stdout if ch.isdigit())
        for object_path in (f"/{number}", f"/Scripting/Script{number}"):
            result = self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin",
                               "--object-path", object_path, "--method", "org.kde.kwin.Script.run"])
            if result.returncode == 0:
                break
        time.sleep(0.2)
        self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                  "/Scripting", "--method", "org.kde.kwin.Scripting.unloadScript", name])
        with open(self.log_path, errors="replace") as file:
            text = file.read()[start:]
        return [line.split(marker, 1)[1] for line in text.splitlines() if marker in line]

    def windows(self, pid=None):
        """Every window as (pid, x, y, width, height, caption)."""
        lines = self.script("""
var clients = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < clients.length; i++) {
  var c = clients[i], g = c.frameGeometry;
  print(c.pid + "|" + g.x + "|" + g.y + "|" + g.width + "|" + g.height + "|" + c.caption);
}""")
        found = []
        for line in lines:
            parts = line.split("|", 5)
            if len(parts) == 6:
                found.append((int(parts[0]), *map(lambda v: int(float(v)), parts[1:5]), parts[5]))
        return [w for w in found if pid is None or w[0] == pid]

    def close_windows(self, pid):
        self.on_windows(f"c.pid == {pid}", "c.closeWindow()")

    def on_windows(self, condition, action):
        """Runs the KWin script statement `action` on every window `c` that meets the script
        expression `condition`; returns the lines that it printed."""
        return self.script(f"""
var clients = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < clients.length; i++) {{
  var c = clients[i];
  if ({condition}) {action};
}}""")

    def key(self, *codes):
        """Presses the evdev key codes together, as one combination; returns the monotonic time
        just before, so that a KWin too busy to take the helper counts, as it would for a key
        pressed on a keyboard. `key_sent` keeps the time at which the helper got to send them."""
        at = time.monotonic()
        result = self.run([self.input_helper, "key", "+".join(map(str, codes))])
        if result.returncode != 0:
            raise RuntimeError(f"kwin_input: {result.stderr}")
        self.key_sent = float(result.stdout.split()[0])
        return at

    def hold(self, seconds, *codes):
        """Holds the evdev key codes down together for `seconds`, then lets them go; returns the
        monotonic time just before and the time at which the helper let them go."""
        at = time.monotonic()
        result = self.run([self.input_helper, "hold", "+".join(map(str, codes)),
                           str(int(seconds * 1000))])
        if result.returncode != 0:
            raise RuntimeError(f"kwin_input: {result.stderr}")
        return at, float(result.stdout.split()[0])

    def move_pointer(self, x, y):
        result = self.run([self.input_helper, "move", str(x), str(y)])
        if result.returncode != 0:
            raise RuntimeError(f"kwin_input: {result.stderr}")

    def click(self, button):
        """Presses and lets go the evdev button where the pointer stands."""
        result = self.run([self.input_helper, "click", str(button)])
        if result.returncode != 0:
            raise RuntimeError(f"kwin_input: {result.stderr}")

    def start_target(self):
        return WaylandClickTarget(self)


class PortalStandIn(ClickTarget):
    """The tests' stand-in for the desktop portal, on the session's bus. Its clicks are the
    NotifyPointerButton calls that it receives; `calls` are the portal methods asked for, each as
    (method, options text)."""

    def __init__(self, session, *options):
        self.events = []
        self.calls = []
        self.offset = 0.0
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.process = session.spawn([os.path.join(session.helpers, "portal_standin"), *options],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read_calls, daemon=True).start()
        if not self.ready.wait(20):
            raise AssertionError("the portal stand-in did not start")

    def _read_calls(self):
        for line in self.process.stdout:
            words = line.split(" ", 2)
            if words[0] == "call":
                with self.lock:
                    self.calls.append((words[1].strip(), words[2].strip() if len(words) > 2 else ""))
            elif words[0].strip() == "ready":
                self.ready.set()
            elif len(words) == 3:
                with self.lock:
                    self.events.append((words[0], int(words[1]), float(words[2])))

    def command(self, text):
        """Sends a command ("activate start", "close"); returns the monotonic time just before."""
        at = time.monotonic()
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        return at

    def options_of(self, method):
        with self.lock:
            return [options for name, options in self.calls if name == method]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)


class GnomeShell(WaylandSession):
    """GNOME Shell on its headless backend with a virtual monitor, the XDG desktop portal and
    GNOME's backend of it, all started on demand by the session bus as in a GNOME session, and a
    system bus of the test's own, without which the shell does not start. Key presses and pointer
    moves go through mutter's own remote desktop interface (gnome_input); window titles come from
    the shell's introspection interface, which --unsafe-mode opens. `system_root`: a Debian root
    of a newer GNOME (scripts/debian-root.sh gnome48); the machine's own GNOME without it."""

    WIDTH, HEIGHT = 1280, 800
    SOCKET = "wayland-0"
    SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={runtime}/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
    SERVICES = ("org.freedesktop.portal.Desktop", "org.freedesktop.impl.portal.desktop.gnome",
                "org.freedesktop.impl.portal.PermissionStore")

    def __init__(self, system_root=None, services=()):
        inside = system_root or "/"
        for program in ("usr/bin/gnome-shell", "usr/libexec/xdg-desktop-portal",
                        "usr/libexec/xdg-desktop-portal-gnome", "usr/bin/gdbus"):
            if not os.path.exists(os.path.join(inside, program)):
                raise unittest.SkipTest(f"not installed: /{program}")
        session_env = {"WAYLAND_DISPLAY": self.SOCKET, "XDG_CURRENT_DESKTOP": "GNOME",
                       "XDG_SESSION_TYPE": "wayland", "XDG_SESSION_DESKTOP": "gnome",
                       "GDK_BACKEND": "wayland", "GTK_A11Y": "none", "GSK_RENDERER": "cairo"}
        super().__init__(as_test_user=False, services=self.SERVICES + tuple(services),
                         system_root=system_root, bus_env=session_env)
        self.env.update(session_env)
        del self.env["WAYLAND_DISPLAY"]  # until the shell has made it
        # The portal takes an application id only with a desktop file whose program exists.
        self.write(os.path.join(self.env["XDG_DATA_HOME"], "applications",
                                "org.tapmint.Tapmint.desktop"), "\n".join([
            "[Desktop Entry]", "Type=Application", "Name=Tapmint",
            "Exec=" + os.environ.get("TAPMINT_BINARY", "tapmint"), ""]))
        # The portal frontend picks GNOME's backend by this file, which gnome-session ships.
        self.write(os.path.join(self.env["XDG_CONFIG_HOME"], "xdg-desktop-portal",
                                "gnome-portals.conf"), "[preferred]\ndefault=gnome\n")
        system_config = os.path.join(self.runtime, "system-bus.conf")
        self.write(system_config, self.SYSTEM_BUS_CONFIG.format(runtime=self.runtime))
        self.system_bus = self.spawn(["dbus-daemon", f"--config-file={system_config}",
                                      "--nofork", "--nopidfile"], stderr=subprocess.DEVNULL)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = f"unix:path={self.runtime}/system_bus"
        self.log_path = os.path.join(self.runtime, "gnome-shell.log")
        self.log = open(self.log_path, "w")
        shell = ["gnome-shell", "--headless", "--wayland", "--no-x11", "--unsafe-mode",
                 "--virtual-monitor", f"{self.WIDTH}x{self.HEIGHT}", "--wayland-display",
                 self.SOCKET]
        if not system_root and os.path.isdir("/run/systemd/seats"):
            # The shell takes systemd's seat folder for a running logind, which this session's
            # own system bus does not have, and waits for it until it fails: it runs where the
            # folder is hidden.
            shell = ["unshare", "-m", "sh", "-c",
                     'mount -t tmpfs tmpfs /run/systemd && exec "$@"', "sh", *shell]
        self.shell = self.spawn(shell, stdout=self.log, stderr=subprocess.STDOUT)
        self.closing = threading.Event()
        threading.Thread(target=self._end_hung_forks, daemon=True).start()
        if not self.wait_bus_name("org.gnome.Shell", 60) or self.shell.poll() is not None:
            raise unittest.SkipTest("GNOME Shell did not start: " + self._log_tail())
        self.env["WAYLAND_DISPLAY"] = self.SOCKET
        # The shell ends its start-up in the overview, which takes every input. The name comes
        # early in the start-up, whose rest takes a minute and more beside other desktops' tests.
        if not wait_until(lambda: self._shell_property("OverviewActive") is not None, 120):
            raise unittest.SkipTest("GNOME Shell does not answer: " + self._log_tail())
        time.sleep(1.0)
        self.leave_overview()
        self.input = self.spawn([os.path.join(self.helpers, "gnome_input")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.input.stdout.readline().strip() != "ready":
            raise unittest.SkipTest("mutter made no input devices")
        self.input_lock = threading.Lock()

    MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"

    def bind_custom_shortcuts(self, shortcuts):
        """Binds keys to commands as the "Custom Shortcuts" of GNOME's keyboard settings do, and
        starts the settings daemon's media keys plugin, which has the shell grab the keys and runs
        a key's command when it is pressed. `shortcuts`: (name, accelerator, command) each, the
        accelerator as GNOME writes it ("<Control>F11"). Needs dconf on the session bus."""
        program = "/usr/libexec/gsd-media-keys"
        if not os.path.exists(os.path.join(self.system_root or "/", program[1:])):
            raise unittest.SkipTest(f"not installed: {program}")
        folder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
        paths = [f"{folder}custom{index}/" for index in range(len(shortcuts))]
        for path, (name, accelerator, command) in zip(paths, shortcuts):
            for key, value in (("name", name), ("command", command), ("binding", accelerator)):
                self.gsettings("set", f"{self.MEDIA_KEYS}.custom-keybinding:{path}", key, value)
        self.gsettings("set", self.MEDIA_KEYS, "custom-keybindings", str(paths))
        self.spawn([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The plugin asks the shell for all its keys in one call.
        if not wait_until(lambda: self.eval("Main.shellDBusService._grabbedAccelerators.size"),
                          60):
            raise unittest.SkipTest("the settings daemon's media keys grabbed no key")

    def gsettings(self, *args):
        result = self.run(["gsettings", *args])
        if result.returncode != 0:
            raise RuntimeError(f"gsettings {args}: {result.stderr}")
        return result.stdout.strip()

    def leave_overview(self):
        """Closes the overview, which the shell also opens by itself when no window is left."""
        if self._shell_property("OverviewActive") != "false":
            self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                      "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Set",
                      "org.gnome.Shell", "OverviewActive", "<false>"])
            wait_until(lambda: self._shell_property("OverviewActive") == "false", 10)

    def _end_hung_forks(self):
        """GNOME Shell 43 starts ibus-daemon, early in its life, through a fork that runs a
        JavaScript function before its exec. When another thread of the shell holds GLib's type
        lock at that moment, the fork waits for the lock forever and the shell for the fork: now
        and then on a busy machine, the shell hangs. Such a fork is a child of the shell that is
        still gnome-shell seconds later (a sound one execs at once); killed, it lets the shell go
        on as though the program had started, and ibus is not needed here. Runs until the
        session closes."""
        first_seen = {}
        while not self.closing.wait(0.5):
            now = time.monotonic()
            # Only the forks there now: a later fork may get the pid of one that has gone.
            first_seen = {pid: first_seen.get(pid, now) for pid in self._forks()}
            hung = [pid for pid, seen in first_seen.items() if now - seen > 3.0]
            for pid in hung:
                print(f"GNOME Shell's fork {pid} hangs before its exec: killed", file=sys.stderr)
            self._kill(hung)

    def _forks(self):
        """The shell's children that are still the shell: forks that have not yet run exec."""
        return child_processes(self.shell.pid, "gnome-shell")

    @staticmethod
    def _kill(pids):
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # ended by itself meanwhile

    def _shell_property(self, name):
        result = self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                           "--object-path", "/org/gnome/Shell", "--method",
                           "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", name])
        if result.returncode != 0:
            return None
        return result.stdout.strip().strip("(),<>")

    def _log_tail(self):
        self.log.flush()
        with open(self.log_path, errors="replace") as file:
            lines = [line.strip() for line in file if line.strip()]
        return lines[-1] if lines else "no output"

    def close(self):
        if getattr(self, "closing", None):
            self.closing.set()
            if self.shell.poll() is None:
                self._kill(self._forks())  # a hung fork (above) outlives its shell
        super().close()
        self.close_files("log")

    def _input(self, command):
        with self.input_lock:
            self.input.stdin.write(command + "\n")
            self.input.stdin.flush()
            answer = self.input.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"gnome_input {command}: {answer}")

    KEYS = {"ctrl": 29, "alt": 56, "shift": 42, "tab": 15, "space": 57, "escape": 1,
            "return": 28, "a": 30, "s": 31, "F11": 87, "F12": 88}  # evdev codes

    def key(self, *names):
        """Presses the keys together, by name (KEYS); returns the monotonic time just before."""
        at = time.monotonic()
        self._input("key " + "+".join(str(self.KEYS[name]) for name in names))
        return at

    def hold(self, seconds, *names):
        """Holds the keys down together for `seconds`, then lets them go; returns the monotonic
        times before the press and after the release."""
        codes = "+".join(str(self.KEYS[name]) for name in names)
        at = time.monotonic()
        self._input("down " + codes)
        time.sleep(seconds)
        self._input("up " + codes)
        return at, time.monotonic()

    def click(self, button):
        """Presses and lets go the evdev button where the pointer stands."""
        self._input(f"click {button}")

    def move_pointer(self, x, y):
        """Puts the pointer at X,Y. Relative moves alone do not get there: the shell's hot corner
        holds the pointer back at the screen's edge. So the shell warps it next to the point, and a
        move of one pixel through the virtual pointer takes it there, which also gives the window
        below it the pointer (a warp alone does not)."""
        seat = ("(global.backend && global.backend.get_default_seat ? global.backend : "
                "imports.gi.Clutter.get_default_backend()).get_default_seat()")
        # GNOME 50's hot corner barrier holds a warp out of the corner, where a new session's
        # pointer starts, to the screen's edge, and the push against it opens the overview, which
        # takes every key, the desktop's shortcuts included: the second warp, from the edge,
        # arrives, and the overview is closed again.
        def warped():
            self.eval(f"{seat}.warp_pointer({int(x) - 1}, {int(y) - 1}); 0")
            return wait_until(lambda: self.pointer() == [x - 1, y - 1], 1)
        if not wait_until(warped, 5):
            raise AssertionError(f"the pointer stays at {self.pointer()}")
        self.leave_overview()
        self._input("move 1 1")
        if not wait_until(lambda: self.pointer() == [x, y], 5):
            raise AssertionError(f"the pointer went to {self.pointer()}, not {[x, y]}")

    def pointer(self):
        return self.eval("global.get_pointer().slice(0, 2)")

    def eval(self, script):
        """The value of a script run in the shell, which --unsafe-mode allows, decoded from
        JSON."""
        result = self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell",
                           "--object-path", "/org/gnome/Shell", "--method",
                           "org.gnome.Shell.Eval", script])
        match = re.fullmatch(r"\(true, '(.*)'\)", result.stdout.strip(), re.S)
        if not match:
            raise RuntimeError(f"Eval: {result.stdout}{result.stderr}")
        return json.loads(re.sub(r"\\(.)", r"\1", match.group(1)))

    def windows(self, pid=None):
        """Every window as (pid, title, WM class), the topmost last."""
        found = [tuple(w) for w in self.eval(
            "global.get_window_actors().map(a => [a.meta_window.get_pid(), "
            "a.meta_window.get_title(), a.meta_window.get_wm_class()])")]
        return [w for w in found if pid is None or w[0] == pid]

    def close_windows(self, pid):
        self.eval("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == "
                  f"{int(pid)}).forEach(w => w.delete(global.get_current_time())); 0")

    def start_target(self):
        return WaylandClickTarget(self, "600", "500", "maximized")
