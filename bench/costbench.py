#!/usr/bin/env python3
"""Cost per click benchmark: the CPU time that one click at rate 100 costs the whole desktop, on
every backend that the tests run, for Tapmint and for each backend's floor clients: the smallest
program that sends the same clicks down the same path and changes no title, and on X11 also the
Qt tick loop (bench/qt_tick_loop.cpp), the least that does a whole tick (pointer, click, title,
re-arming after the click) in a Qt window's event loop on its one GUI thread, as Tapmint must.
Columns are CPU µs per click of the clicking program, the display server or compositor, the window
manager, the portal processes with the session bus, and Wine's own processes, read from /proc
over the clicks that the click target received; "desktop" is their sum. Each figure is of the run
whose desktop sum is the median of the runs.

Usage: bench/costbench.py [--runs 3] [--clicks 1000] [--rate 100] [--backends x11,openbox,...]
                          [--no-floors] [--before PATH]
TAPMINT_BINARY=path measures another build of the Linux program (the floors stay the same);
--before PATH measures an older build beside it in the same runs, as "tapmint before". The
"resident MB" column is each clicking program's resident memory once its clicks are counted.
Build first: cmake --preset linux && cmake --build --preset linux (and the windows preset for
the Wine row)."""

import argparse
import os
import subprocess
import sys
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(BUILD, "linux", "tests", "e2e"))
os.environ.setdefault("TAPMINT_WIN32_HELPERS", os.path.join(BUILD, "windows", "tests", "e2e"))
os.environ.setdefault("TAPMINT_WINEPREFIX", os.path.join(BUILD, "windows", "wineprefix"))
# TAPMINT_BINARY names another build of the Linux program to measure, say an older one.
TAPMINT = os.environ.get("TAPMINT_BINARY") or os.path.join(BUILD, "linux", "desktop", "linux",
                                                           "tapmint")
TAPMINT_EXE = os.path.join(BUILD, "windows", "desktop", "win32", "Tapmint.exe")
BENCH = os.path.join(BUILD, "linux", "bench")
PLASMA6_ROOT = os.environ.get("TAPMINT_PLASMA6_ROOT", "/var/cache/tapmint/trixie-plasma6")
os.environ["TAPMINT_BINARY"] = TAPMINT

from clickbench import TapmintUnderTest  # noqa: E402
from harness import Desktop, Installed, WineDesktop, stored, wait_until  # noqa: E402

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
ROLES = ["client", "server", "wm", "portals", "wine"]
HEADINGS = {"client": "clicking program", "server": "display server", "wm": "window manager",
            "portals": "portals + bus", "wine": "Wine processes"}
# Processes of a session by the name they run under, and the column each one's CPU goes into.
SERVERS = {"Xvfb", "sway", "kwin_wayland", "gnome-shell", "Xwayland"}
PORTALS = {"xdg-desktop-portal", "xdg-desktop-portal-kde", "xdg-desktop-portal-gnome",
           "xdg-permission-store", "xdg-document-portal", "dbus-daemon", "kglobalacceld"}
WINE_PROCESSES = {"wineserver", "wineserver64", "explorer.exe", "services.exe", "winedevice.exe",
                  "plugplay.exe", "svchost.exe", "rpcss.exe", "conhost.exe"}


def cpu_seconds(pid):
    """CPU time of all of a process's threads; None once it is gone. The scheduler's own count in
    nanoseconds where the kernel keeps it: /proc's user and system times come in clock ticks of
    10 ms, which over 1000 clicks rounds each figure to 10 µs."""
    try:
        total = 0
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as schedstat:
                total += int(schedstat.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        pass
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def resident_mb(pid):
    """A process's resident memory in MB (10^6 bytes); None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024 / 1e6
    except OSError:
        pass
    return None


def process_name(pid):
    """The basename of a process's program, as its command line names it (Wine's programs by
    their .exe)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            argv = [a.decode(errors="replace") for a in file.read().split(b"\0") if a]
    except OSError:
        return ""
    if not argv:
        return ""
    return os.path.basename(argv[0].replace("\\", "/"))


def processes_with(marker):
    """Every process whose environment holds `marker` (a NAME=value line), by pid: the processes
    of one session, whoever started them (the bus starts the portals)."""
    found = []
    needle = marker.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as file:
                if needle in file.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


class Clicker:
    """A program that clicks: its pids for the client column, and how to stop it."""

    def __init__(self, pids, stop, close):
        self.pids = pids
        self.stop = stop
        self.close = close


def end(process):
    if process.poll() is None:
        process.kill()
    process.wait()


class X11Backend:
    """An Xvfb of the benchmark's own, with openbox managing the windows or with none; or Wine on
    Xvfb."""

    def __init__(self, wm=False, wine=False):
        self.wine = wine
        self.desktop = WineDesktop() if wine else Desktop()
        self.wm = None
        try:
            # The target first: openbox then takes it over as it stands, at its place.
            self.target = self.desktop.start_target()
            if wm:
                self.wm = self.desktop.start_window_manager()
                time.sleep(0.5)
        except BaseException:
            self.desktop.close()
            raise

    def roles(self, clicker):
        found = {"client": clicker.pids, "server": [self.desktop.xvfb.pid]}
        if self.wm:
            found["wm"] = [self.wm.pid]
        if self.wine:
            display = f"DISPLAY={self.desktop.display}"
            found["wine"] = [pid for pid in processes_with(display)
                             if process_name(pid) in WINE_PROCESSES]
        return found

    def tapmint(self, rate, binary=TAPMINT):
        subject = TapmintUnderTest(self.desktop, self.wine, binary)
        app, process = subject.launch(rate)
        window = subject.window(process)
        if self.wine:
            pids = wait_until(lambda: [p for p in processes_with(f"DISPLAY={self.desktop.display}")
                                       if process_name(p) == "Tapmint.exe"], 10)
        else:
            pids = [process.pid]
        time.sleep(0.5)
        self.desktop.move_pointer(*self.target.centre)
        self.desktop.key("ctrl+F11")

        def close():
            subject.close(process, window)
            app.remove()

        return Clicker(pids, lambda: self.desktop.key("ctrl+F12"), close)

    def floor(self, kind, rate):
        if kind == "xtest loop":
            argv = [os.path.join(BENCH, "xtest_loop"), str(rate)]
        elif kind == "qt tick loop":
            argv = [os.path.join(BENCH, "qt_tick_loop"), str(rate)]
        else:  # xdotool, which sleeps the period after each click
            argv = ["xdotool", "click", "--repeat", "1000000", "--delay", str(1000 // rate), "1"]
        process = self.desktop.spawn(argv)
        return Clicker([process.pid], lambda: end(process), lambda: None)

    def close(self):
        self.desktop.close()


class WaylandBackend:
    """sway, or KWin with the desktop portals (Plasma 5.27 of the machine, or Plasma 6.3 in its
    Debian 13 root)."""

    def __init__(self, kind):
        from test_kwin import shown  # noqa: E402
        from wayland_harness import KWin, Sway  # noqa: E402
        self.kind = kind
        self.shown = shown
        if kind == "sway":
            self.session = Sway(TAPMINT)
        elif kind == "plasma6":
            if not os.path.exists(os.path.join(PLASMA6_ROOT, ".tapmint-packages")):
                raise unittest.SkipTest(f"no Plasma 6 root at {PLASMA6_ROOT}")
            self.session = KWin(PLASMA6_ROOT)
            self.session.allow_remote_desktop()
        else:
            self.session = KWin()
        try:
            self.target = self.session.start_target()
        except BaseException:
            self.session.close()
            raise

    def roles(self, clicker):
        found = {"client": clicker.pids, "server": [], "portals": []}
        for pid in processes_with(f"XDG_RUNTIME_DIR={self.session.runtime}"):
            name = process_name(pid)
            if name in SERVERS:
                found["server"].append(pid)
            elif name in PORTALS:
                found["portals"].append(pid)
        if self.session.bus.pid not in found["portals"]:
            found["portals"].append(self.session.bus.pid)
        return found

    def point_at_target(self, avoid_pid=None):
        if self.kind == "sway":
            self.session.move_pointer(120, 120)
            return
        windows = self.session.windows()
        box = [w for w in windows if w[0] == self.target.process.pid][0]
        other = [w for w in windows if w[0] == avoid_pid] or [(0, -1, -1, 0, 0)]
        other = other[0]
        for dx in range(20, box[3] - 20, 40):
            x, y = box[1] + dx, box[2] + 20
            if not (other[1] <= x < other[1] + other[3] and other[2] <= y < other[2] + other[4]):
                self.session.move_pointer(x, y)
                return

    def key(self, name):
        if self.kind == "sway":
            return self.session.key(name)
        return self.session.key(29, {"F11": 87, "F12": 88}[name])

    def tapmint(self, rate, binary=TAPMINT):
        app = Installed(binary, "tapmint", stored(rate))
        process = self.session.spawn([app.path], stderr=subprocess.DEVNULL)
        if self.kind == "sway":
            window = self.session.wait_window(process.pid, "Pallimor")
        else:
            wait_until(lambda: self.session.windows(process.pid), 30, 0.2)
            window = process.pid
        time.sleep(1.0)  # the portal session opens after the window shows
        self.point_at_target(process.pid)
        self.key("F11")

        def close():
            if self.kind == "sway":
                self.session.close_window(window)
            else:
                self.session.close_windows(process.pid)
            try:
                process.wait(20)
            except subprocess.TimeoutExpired:
                process.kill()
            app.remove()

        return Clicker([process.pid], lambda: self.key("F12"), close)

    def floor(self, kind, rate):
        if kind == "virtual pointer loop":
            process = self.session.spawn([os.path.join(BENCH, "vp_loop"), str(rate)])
            self.point_at_target()
        else:
            argv = [os.path.join(BENCH, "portal_loop"), str(rate)]
            if kind == "NotifyPointerButton loop":
                argv.append("--no-eis")
            self.point_at_target()
            process = self.session.spawn(argv, stdout=subprocess.PIPE, text=True)
            ready = process.stdout.readline().split()
            if ready[:1] != ["ready"]:
                end(process)
                raise RuntimeError(f"{kind}: the portal gave no session")
            if kind == "libei loop" and ready[1:] != ["eis"]:
                end(process)
                raise RuntimeError("libei loop: the portal gave no EIS connection")
        return Clicker([process.pid], lambda: end(process), lambda: None)

    def close(self):
        self.session.close()


# Every backend of the tests: its name, how its desktop starts, and its floor clients. A backend
# whose stack the machine lacks skips itself (GNOME joins here once the tests run it).
BACKENDS = [
    ("x11", "X11 on Xvfb", lambda: X11Backend(), ["xtest loop", "qt tick loop", "xdotool"]),
    ("openbox", "X11, openbox on Xvfb", lambda: X11Backend(wm=True), ["xtest loop", "xdotool"]),
    ("sway", "sway 1.7", lambda: WaylandBackend("sway"), ["virtual pointer loop"]),
    ("kwin", "KWin 5.27, portals", lambda: WaylandBackend("kwin"), ["NotifyPointerButton loop"]),
    ("plasma6", "KWin 6.3, portals + libei", lambda: WaylandBackend("plasma6"), ["libei loop"]),
    ("wine", "Wine on Xvfb", lambda: X11Backend(wine=True), []),
]


def measure(backend, clicker, clicks, warmup=50, timeout_per_click=0.05):
    """CPU µs per click of each role over `clicks` presses that the target received, after
    `warmup` presses."""
    target = backend.target
    base = len(target.presses())
    if not wait_until(lambda: len(target.presses()) >= base + warmup, 30, 0.01):
        raise RuntimeError("no clicks arrived")
    roles = backend.roles(clicker)
    first = len(target.presses())
    before = {pid: cpu_seconds(pid) for pids in roles.values() for pid in pids}
    wait_until(lambda: len(target.presses()) >= first + clicks, clicks * timeout_per_click + 30,
               0.005)
    after = {pid: cpu_seconds(pid) for pid in before}
    received = len(target.presses()) - first
    if received < clicks // 2:
        raise RuntimeError(f"only {received} clicks arrived")
    figures = {}
    for role, pids in roles.items():
        used = sum(after[p] - before[p] for p in pids
                   if before[p] is not None and after[p] is not None)
        figures[role] = used / received * 1e6
    figures["desktop"] = sum(figures[role] for role in ROLES if role in figures)
    figures["clicks"] = received
    figures["resident"] = sum(resident_mb(pid) or 0 for pid in clicker.pids) or None
    return figures


def run_backend(key, name, make, floors, args):
    """Every run of one backend: Tapmint and its floor clients, each on a fresh desktop per run."""
    subjects = (["tapmint"] + (["tapmint before"] if args.before else [])
                + ([] if args.no_floors else floors))
    results = {subject: [] for subject in subjects}
    for run in range(args.runs):
        try:
            backend = make()
        except unittest.SkipTest as reason:
            print(f"{name}: skipped: {reason}", file=sys.stderr)
            break
        except Exception as error:  # noqa: BLE001: a desktop that failed to start is reported
            print(f"{name}, run {run + 1}: the desktop did not start: {error}", file=sys.stderr)
            continue
        try:
            for subject in subjects:
                print(f"{name}, run {run + 1}: {subject}", file=sys.stderr)
                try:
                    if subject == "tapmint":
                        clicker = backend.tapmint(args.rate)
                    elif subject == "tapmint before":
                        clicker = backend.tapmint(args.rate, args.before)
                    else:
                        clicker = backend.floor(subject, args.rate)
                except Exception as error:  # noqa: BLE001: one subject's failure is reported
                    print(f"{name}: {subject}: {error}", file=sys.stderr)
                    continue
                try:
                    results[subject].append(measure(backend, clicker, args.clicks))
                except Exception as error:  # noqa: BLE001
                    print(f"{name}: {subject}: {error}", file=sys.stderr)
                finally:
                    clicker.stop()
                    time.sleep(0.3)
                    clicker.close()
        finally:
            backend.close()
    return {subject: median_run(runs) for subject, runs in results.items() if runs}


def median_run(runs):
    """The run whose desktop sum is the median, so that its columns add up."""
    ordered = sorted(runs, key=lambda figures: figures["desktop"])
    return ordered[(len(ordered) - 1) // 2]


def cell(figures, role):
    value = figures.get(role)
    if value is None:
        return "–"
    return f"{value:.1f}" if role == "resident" else f"{value:.0f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="runs; the median run is shown")
    parser.add_argument("--clicks", type=int, default=1000, help="clicks measured per run")
    parser.add_argument("--rate", type=int, default=100)
    parser.add_argument("--backends", default=",".join(key for key, *_ in BACKENDS))
    parser.add_argument("--no-floors", action="store_true",
                        help="Tapmint only (to compare builds, with TAPMINT_BINARY)")
    parser.add_argument("--before", metavar="PATH",
                        help="an older build of the Linux program, measured beside this one")
    args = parser.parse_args()
    chosen = args.backends.split(",")
    with open("/proc/loadavg") as file:
        load_before = file.read().split()[:3]
    started = time.monotonic()
    table = []
    for key, name, make, floors in BACKENDS:
        if key in chosen:
            table.append((key, name, run_backend(key, name, make, floors, args)))
    with open("/proc/loadavg") as file:
        load_after = file.read().split()[:3]

    print(f"\nCPU µs per click at rate {args.rate}, {args.clicks} clicks per run, the median of "
          f"{args.runs} run(s) by desktop sum; {os.cpu_count()} cores, load average "
          f"{' '.join(load_before)} before and {' '.join(load_after)} after, "
          f"{(time.monotonic() - started) / 60:.0f} minutes, {time.strftime('%Y-%m-%d %H:%M')}\n")
    print("| backend | program | " + " | ".join(HEADINGS[r] for r in ROLES)
          + " | desktop | resident MB |")
    print("|---|---|" + "---|" * (len(ROLES) + 2))
    for key, name, rows in table:
        for subject, figures in rows.items():
            cells = ([cell(figures, role) for role in ROLES]
                     + [cell(figures, "desktop"), cell(figures, "resident")])
            print(f"| {name} | {subject} | " + " | ".join(cells) + " |")

    print("\nAgainst the targets:\n")
    rows = {key: dict(found) for key, _, found in table}

    def ratio(key, subject, floor, column):
        ours = rows.get(key, {}).get(subject, {}).get(column)
        theirs = rows.get(key, {}).get(floor, {}).get(column)
        return None if ours is None or not theirs else ours / theirs

    checks = [("x11", "client", "xdotool", 1, "X11: Tapmint's own CPU per click ≤ xdotool's"),
              ("x11", "client", "qt tick loop", 1,
               "X11: Tapmint's own CPU per click ≤ the Qt tick loop's"),
              ("openbox", "desktop", "xdotool", 2,
               "X11 under openbox: the desktop's cost ≤ 2× that with xdotool"),
              ("sway", "desktop", "virtual pointer loop", 2,
               "sway: the desktop's cost ≤ 2× that with the virtual-pointer loop"),
              ("kwin", "desktop", "NotifyPointerButton loop", 2,
               "KWin 5.27: the desktop's cost ≤ 2× that with the NotifyPointerButton loop"),
              ("plasma6", "desktop", "libei loop", 2,
               "KWin 6.3: the desktop's cost ≤ 2× that with the libei loop")]
    for key, column, floor, bound, text in checks:
        value = ratio(key, "tapmint", floor, column)
        if value is None:
            continue
        verdict = "met" if value <= bound else "missed"
        print(f"- {text}: {value:.2f}× ({verdict})")
    x11_resident = rows.get("x11", {}).get("tapmint", {}).get("resident")
    for key, text in [("sway", "sway"), ("kwin", "KWin 5.27"), ("plasma6", "KWin 6.3")]:
        resident = rows.get(key, {}).get("tapmint", {}).get("resident")
        if resident and x11_resident:
            value = resident / x11_resident
            verdict = "met" if value <= 1.25 else "missed"
            print(f"- {text}: Tapmint's resident memory ≤ 1.25× that on X11: {value:.2f}× "
                  f"({verdict})")


if __name__ == "__main__":
    main()
