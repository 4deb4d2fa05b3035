#!/usr/bin/env python3
"""Click timing benchmark: drives the real programs exactly as a user does (Xvfb, Ctrl+F11, a
click target under the pointer, Ctrl+F12) and prints one table with the achieved rate, the
spread of the intervals, lost clicks, the delay of the first click, CPU, wake-ups, memory and
start-up time, side by side with xdotool and a minimal Qt window. The same runs on Wayland: sway
with the wlroots virtual pointer, KWin with the desktop portals, and GNOME Shell 43 and 48.

Usage: bench/clickbench.py [--runs N] [--clicks N] [--rates 10,20,...] [--no-wine] [--no-wayland]
Build first: cmake --preset linux && cmake --build --preset linux (and the windows preset)."""

import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(BUILD, "linux", "tests", "e2e"))
os.environ.setdefault("TAPMINT_WIN32_HELPERS", os.path.join(BUILD, "windows", "tests", "e2e"))
os.environ.setdefault("TAPMINT_WINEPREFIX", os.path.join(BUILD, "windows", "wineprefix"))

from harness import (Desktop, Installed, WineDesktop, intervals, stored,  # noqa: E402
                     wait_until)

TAPMINT = os.path.join(BUILD, "linux", "desktop", "linux", "tapmint")
TAPMINT_EXE = os.path.join(BUILD, "windows", "desktop", "win32", "Tapmint.exe")
XWATCH = os.path.join(BUILD, "linux", "bench", "xwatch")
QT_MINIMAL = os.path.join(BUILD, "linux", "bench", "qt_minimal")
XTEST_LOOP = os.path.join(BUILD, "linux", "bench", "xtest_loop")
PLASMA6_ROOT = os.environ.get("TAPMINT_PLASMA6_ROOT", "/var/cache/tapmint/trixie-plasma6")
FORKY_ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
os.environ.setdefault("TAPMINT_BINARY", TAPMINT)
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime, all threads


def voluntary_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


class XWatch:
    """Times, as the X server delivers them, the mapping of top-level windows and key presses."""

    def __init__(self, desktop):
        self.maps = []
        self.keys = []
        self.ready = threading.Event()
        self.process = desktop.spawn([XWATCH], stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        self.ready.wait(10)

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            if words == ["ready"]:
                self.ready.set()
            elif len(words) == 3 and words[0] == "mapped":
                self.maps.append(float(words[2]))
            elif len(words) == 3 and words[0] == "key":
                self.keys.append((words[1], float(words[2])))

    def first_map_after(self, start, timeout=60):
        return wait_until(lambda: next((t for t in self.maps if t >= start), None), timeout, 0.005)

    def first_key_after(self, name, start, timeout=5):
        return wait_until(lambda: next((t for k, t in self.keys if k == name and t >= start),
                                       None), timeout, 0.005)


def timing(presses, period_ms, title_count=None, started=None, sent=None):
    period = period_ms / 1000
    gaps = sorted(intervals(presses))
    mean = (presses[-1] - presses[0]) / (len(presses) - 1)
    row = {
        "clicks": len(presses),
        "mean ms": mean * 1000,
        "cps": 1 / mean,
        "ratio": (1 / mean) / (1000 / period_ms),
        "median ms": statistics.median(gaps) * 1000,
        "p99 ms": gaps[min(len(gaps) - 1, int(0.99 * len(gaps)))] * 1000,
        "max ms": gaps[-1] * 1000,
        "ahead ms": max(presses[0] + k * period - t for k, t in enumerate(presses)) * 1000,
    }
    if title_count is not None:
        row["lost"] = title_count - len(presses)
    if sent is not None:
        row["lost"] = sent - len(presses)
    if started is not None:
        row["first ms"] = (presses[0] - started) * 1000
    return row


class TapmintUnderTest:
    """One platform's Tapmint: how to start it, find its window and read its title."""

    def __init__(self, desktop, wine, binary=TAPMINT):
        self.desktop = desktop
        self.wine = wine
        self.binary = binary  # the Linux program

    def launch(self, rate):
        if self.wine:
            app = Installed(TAPMINT_EXE, "Tapmint.exe", stored(rate, "\r\n"))
            process = self.desktop.wine(app.path, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        else:
            app = Installed(self.binary, "tapmint", stored(rate))
            process = self.desktop.spawn([app.path], stderr=subprocess.DEVNULL)
        return app, process

    def window(self, process):
        if self.wine:
            def find():
                return next((w["hwnd"] for w in self.desktop.wine_windows()
                             if w["cls"] == "TapmintMainWindow" and w["visible"]), None)
            return wait_until(find, 60, 0.2)
        return self.desktop.wait_window("^Pallimor", pid=process.pid)

    def title(self, window):
        if self.wine:
            return next((w["text"] for w in self.desktop.wine_windows() if w["hwnd"] == window),
                        "")
        return self.desktop.window_name(window)

    def close(self, process, window):
        if self.wine:
            self.desktop.inspector("close", window)
        else:
            self.desktop.close_window(window)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()


def bench_tapmint(wine, rates, clicks):
    desktop = WineDesktop() if wine else Desktop()
    rows, extra = {}, {}
    try:
        target = desktop.start_target()
        watch = XWatch(desktop)
        subject = TapmintUnderTest(desktop, wine)
        for rate in rates:
            period_ms = 1000 // rate
            app, process = subject.launch(rate)
            launched = time.monotonic()
            window = subject.window(process)
            mapped = watch.first_map_after(launched)
            if rate == rates[-1]:
                time.sleep(1.0)
                switches = voluntary_switches(process.pid)
                time.sleep(10.0)
                extra["idle wake-ups/s"] = (voluntary_switches(process.pid) - switches) / 10
                extra["start-up ms"] = (mapped - launched) * 1000 if mapped else float("nan")
            before = len(target.presses())
            cpu_before = cpu_seconds(process.pid)
            started = desktop.key("ctrl+F11")
            time.sleep(0.2 + (clicks + 3) * period_ms / 1000 * 1.05)
            stopped = desktop.key("ctrl+F12")
            cpu_used = cpu_seconds(process.pid) - cpu_before
            time.sleep(0.5 + period_ms / 1000)
            presses = target.presses()[before:]
            title = subject.title(window)
            # The delay counts from the moment the server handed out the F11 press.
            key_seen = watch.first_key_after("F11", started) or started
            rows[rate] = timing(presses, period_ms, int(title) if title.isdigit() else None,
                                key_seen)
            if rate == rates[-1]:
                extra["CPU % at 100"] = 100 * cpu_used / (stopped - started)
                extra["peak MiB"] = peak_rss_mib(process.pid)
            subject.close(process, window)
            app.remove()
    finally:
        desktop.close()
    return rows, extra


class WaylandSubject:
    """Tapmint on a Wayland compositor of the tests' own: how to press its keys, find its window,
    read its title and close it."""

    def __init__(self, kind):
        from test_kwin import shown  # noqa: E402
        from wayland_harness import KWin, Sway  # noqa: E402
        self.kind = kind
        self.shown = shown
        if kind == "sway":
            self.session = Sway(TAPMINT)
        elif kind in ("plasma6", "plasma67"):
            self.session = KWin(PLASMA6_ROOT if kind == "plasma6" else FORKY_ROOT)
            self.session.allow_remote_desktop()
        else:
            self.session = KWin()

    def start_target(self):
        return self.session.start_target()

    def start(self, key):
        if self.kind == "sway":
            return self.session.key(key)
        return self.session.key(29, {"F11": 87, "F12": 88}[key])

    def window(self, process):
        if self.kind == "sway":
            return self.session.wait_window(process.pid, "Pallimor")
        # Plasma 6.7 asks for the keys at the first start: OK, by Return.
        asked = "Global Shortcuts Requested"
        wait_until(lambda: self.session.windows(process.pid) or asked in [
            w[5] for w in self.session.windows()], 30, 0.2)
        if asked in [w[5] for w in self.session.windows()]:
            time.sleep(0.5)
            self.session.key(28)
            wait_until(lambda: self.session.windows(process.pid), 30, 0.2)
        return process.pid

    def title(self, window):
        if self.kind == "sway":
            return self.session.title(window) or ""
        names = [self.shown(w[5]) for w in self.session.windows(window)]
        return names[0] if names else ""

    def point_at(self, target, pid):
        if self.kind == "sway":
            self.session.move_pointer(120, 120)
            return
        windows = self.session.windows()
        box = [w for w in windows if w[0] == target.process.pid][0]
        other = [w for w in windows if w[0] == pid][0]
        for dx in range(20, box[3] - 20, 40):
            x, y = box[1] + dx, box[2] + 20
            if not (other[1] <= x < other[1] + other[3] and other[2] <= y < other[2] + other[4]):
                self.session.move_pointer(x, y)
                return

    def close(self, process, window):
        if self.kind == "sway":
            self.session.close_window(window)
        else:
            self.session.close_windows(process.pid)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()


class GnomeSubject:
    """Tapmint in GNOME Shell 43 (the machine's) or 48 (its Debian 13 root), with the first
    start's questions answered as the GNOME tests answer them: GNOME 43 asks at every start,
    GNOME 48 at the first only. GNOME 43's keys are custom shortcuts that run `tapmint --start`
    and `--stop`."""

    def __init__(self, kind):
        import unittest  # noqa: E402
        import test_gnome  # noqa: E402
        base = {"gnome48": (test_gnome.Gnome48,), "gnome50": (test_gnome.Gnome50,)}.get(kind, ())
        if base and not os.path.isdir(base[0].SYSTEM_ROOT):
            raise unittest.SkipTest(f"no {base[0].NAME} root at {base[0].SYSTEM_ROOT}")

        class User(*base, test_gnome.GnomeSession, unittest.TestCase):
            def runTest(self):
                pass

        self.module = test_gnome
        self.user = User()
        self.user.open_session()
        self.session = self.user.shell
        self.questions = 2 if base else 1
        self.later_questions = 0 if base else 1

    def start_target(self):
        return self.user.target

    def start(self, key):
        return self.user.hot_key("start" if key == "F11" else "stop")

    def window(self, process):
        self.user.answer_dialogs(self.questions)
        self.questions = self.later_questions
        self.user.wait_window(process.pid, self.module.DESIGN_TITLE)
        return process.pid

    def title(self, window):
        return self.user.title(window) or ""

    def point_at(self, target, pid):
        self.session.move_pointer(*self.module.TARGET_POINT)

    def close(self, process, window):
        self.user.end(process)


def bench_wayland(kind, rates, clicks):
    """The click timing of Tapmint on sway (virtual pointer, keys through `tapmint --start`), KWin
    5.27 (GlobalShortcuts and RemoteDesktop portals), KWin 6.3 in its Debian 13 root or 6.7 in
    the forky root (the same portals, the clicks through libei), or GNOME Shell 43, 48 or 50
    (GnomeSubject). The first click's
    delay counts from the start of the tool that presses the key, so it includes that tool's own
    start-up."""
    import unittest  # noqa: E402
    try:
        subject = GnomeSubject(kind) if kind.startswith("gnome") else WaylandSubject(kind)
    except unittest.SkipTest as reason:
        print(f"{kind}: skipped: {reason}", file=sys.stderr)
        return {}
    rows = {}
    try:
        target = subject.start_target()
        for rate in rates:
            period_ms = 1000 // rate
            app = Installed(TAPMINT, "tapmint", stored(rate))
            process = subject.session.spawn([app.path], stderr=subprocess.DEVNULL)
            window = subject.window(process)
            subject.point_at(target, process.pid)
            before = len(target.presses())
            started = subject.start("F11")
            time.sleep(0.2 + (clicks + 3) * period_ms / 1000 * 1.05)
            subject.start("F12")
            wait_until(lambda: time.monotonic() - max(target.presses()[before:] or [0]) > 0.5, 5)
            presses = target.presses()[before:]
            title = wait_until(lambda: subject.title(window) if subject.title(window).isdigit()
                               else None, 3) or ""
            rows[rate] = timing(presses, period_ms, int(title) if title.isdigit() else None,
                                started)
            subject.close(process, window)
            app.remove()
    finally:
        subject.session.close()
    return rows


def bench_xdotool(rates, clicks):
    desktop = Desktop()
    rows, extra = {}, {}
    try:
        target = desktop.start_target()
        for rate in rates:
            period_ms = 1000 // rate
            before = len(target.presses())
            process = desktop.spawn(["xdotool", "click", "--repeat", str(clicks), "--delay",
                                     str(period_ms), "1"])
            _, _, usage = os.wait4(process.pid, 0)
            process.returncode = 0
            time.sleep(0.3)
            presses = target.presses()[before:]
            rows[rate] = timing(presses, period_ms, sent=clicks)
            if rate == rates[-1]:
                elapsed = presses[-1] - presses[0]
                extra["CPU % at 100"] = 100 * (usage.ru_utime + usage.ru_stime) / elapsed
    finally:
        desktop.close()
    return rows, extra


def bench_bare_loop(rates, clicks):
    """The bare loop: an XTest click, then a one-shot timerfd re-armed, the floor of the rate
    that the click rule allows."""
    desktop = Desktop()
    rows = {}
    try:
        target = desktop.start_target()
        for rate in rates:
            before = len(target.presses())
            process = desktop.spawn([XTEST_LOOP, str(rate), str(clicks)])
            process.wait()
            time.sleep(0.3)
            rows[rate] = timing(target.presses()[before:], 1000 // rate, sent=clicks)
    finally:
        desktop.close()
    return rows


def bench_qt_minimal():
    desktop = Desktop()
    try:
        watch = XWatch(desktop)
        launched = time.monotonic()
        process = desktop.spawn([QT_MINIMAL], stderr=subprocess.DEVNULL)
        mapped = watch.first_map_after(launched)
        time.sleep(1.0)
        return {"start-up ms": (mapped - launched) * 1000, "peak MiB": peak_rss_mib(process.pid)}
    finally:
        desktop.close()


def median_rows(runs):
    merged = {}
    for rows in runs:
        for key, row in rows.items():
            merged.setdefault(key, []).append(row)
    return {key: {name: statistics.median(r[name] for r in rows if name in r)
                  for name in rows[0]} for key, rows in merged.items()}


def median_extra(runs):
    names = {name for extra in runs for name in extra}
    return {name: statistics.median(e[name] for e in runs if name in e) for name in names}


COLUMNS = ["period", "mean ms", "cps", "ratio", "median ms", "p99 ms", "max ms", "ahead ms",
           "lost", "first ms"]


def print_table(sections, rates):
    print("| program | rate | " + " | ".join(COLUMNS) + " |")
    print("|" + "---|" * (len(COLUMNS) + 2))
    for name, rows in sections:
        for rate in rates:
            row = rows.get(rate)
            if not row:
                continue
            cells = [str(1000 // rate)]
            for column in COLUMNS[1:]:
                value = row.get(column)
                if value is None:
                    cells.append("–")
                elif column == "ratio":
                    cells.append(f"{value:.4f}")
                elif column in ("lost",):
                    cells.append(f"{value:.0f}")
                else:
                    cells.append(f"{value:.2f}")
            print(f"| {name} | {rate} | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=1, help="runs; figures are their medians")
    parser.add_argument("--clicks", type=int, default=300, help="clicks per rate")
    parser.add_argument("--rates", default="10,20,30,50,70,100")
    parser.add_argument("--no-wine", action="store_true", help="skip the Windows build")
    parser.add_argument("--no-wayland", action="store_true", help="skip sway, KWin and GNOME")
    args = parser.parse_args()
    rates = sorted(int(r) for r in args.rates.split(","))

    linux, linux_extra, xdo, xdo_extra, wine, wine_extra, qt = [], [], [], [], [], [], []
    sway, kwin, plasma6, gnome43, gnome48, bare = [], [], [], [], [], []
    plasma67, gnome50 = [], []
    for run in range(args.runs):
        print(f"run {run + 1} of {args.runs} ...", file=sys.stderr)
        rows, extra = bench_tapmint(False, rates, args.clicks)
        linux.append(rows)
        linux_extra.append(extra)
        rows, extra = bench_xdotool(rates, args.clicks)
        xdo.append(rows)
        xdo_extra.append(extra)
        bare.append(bench_bare_loop(rates, args.clicks))
        qt.append(bench_qt_minimal())
        if not args.no_wine:
            rows, extra = bench_tapmint(True, rates, args.clicks)
            wine.append(rows)
            wine_extra.append(extra)
        if not args.no_wayland:
            sway.append(bench_wayland("sway", rates, args.clicks))
            kwin.append(bench_wayland("kwin", rates, args.clicks))
            if os.path.exists(os.path.join(PLASMA6_ROOT, ".tapmint-packages")):
                plasma6.append(bench_wayland("plasma6", rates, args.clicks))
            gnome43.append(bench_wayland("gnome43", rates, args.clicks))
            gnome48.append(bench_wayland("gnome48", rates, args.clicks))
            if os.path.exists(os.path.join(FORKY_ROOT, ".tapmint-packages")):
                plasma67.append(bench_wayland("plasma67", rates, args.clicks))
                gnome50.append(bench_wayland("gnome50", rates, args.clicks))

    linux_rows, xdo_rows = median_rows(linux), median_rows(xdo)
    bare_rows = median_rows(bare)
    sections = [("tapmint (Linux)", linux_rows), ("xdotool click", xdo_rows),
                ("bare XTest loop", bare_rows)]
    if wine:
        sections.append(("Tapmint.exe (Wine)", median_rows(wine)))
    if any(sway):
        sections.append(("tapmint (sway, virtual pointer)", median_rows([r for r in sway if r])))
    if any(kwin):
        sections.append(("tapmint (KDE 5.27, portals)", median_rows([r for r in kwin if r])))
    if any(plasma6):
        sections.append(("tapmint (KDE 6.3, portals + libei)",
                         median_rows([r for r in plasma6 if r])))
    if any(gnome43):
        sections.append(("tapmint (GNOME 43, portal NotifyPointerButton)",
                         median_rows([r for r in gnome43 if r])))
    if any(gnome48):
        sections.append(("tapmint (GNOME 48, portals + libei)",
                         median_rows([r for r in gnome48 if r])))
    if any(plasma67):
        sections.append(("tapmint (KDE 6.7, portals + libei)",
                         median_rows([r for r in plasma67 if r])))
    if any(gnome50):
        sections.append(("tapmint (GNOME 50, portals + libei)",
                         median_rows([r for r in gnome50 if r])))
    print(f"\nClick timing, medians of {args.runs} run(s), {args.clicks} clicks per rate, "
          f"{os.cpu_count()} cores, {time.strftime('%Y-%m-%d')}\n")
    print_table(sections, rates)

    print("\nCloseness to the nominal rate (1 - ratio; smaller is better), tapmint against xdotool:\n")
    print("| rate | tapmint | xdotool | tapmint / xdotool |")
    print("|---|---|---|---|")
    for rate in rates:
        ours = 1 - linux_rows[rate]["ratio"]
        theirs = 1 - xdo_rows[rate]["ratio"]
        relation = f"{ours / theirs:.2f}" if theirs > 0 else "–"
        print(f"| {rate} | {ours:.4f} | {theirs:.4f} | {relation} |")

    print("\nAgainst the bare loop (cps of tapmint over the bare loop's; at least 0.995 asked):\n")
    print("| rate | tapmint cps | bare loop cps | tapmint / bare loop |")
    print("|---|---|---|---|")
    for rate in rates:
        ours, floor = linux_rows[rate]["cps"], bare_rows[rate]["cps"]
        print(f"| {rate} | {ours:.2f} | {floor:.2f} | {ours / floor:.4f} |")

    le, xe, qe = median_extra(linux_extra), median_extra(xdo_extra), median_extra(qt)
    we = median_extra(wine_extra) if wine_extra else {}
    print("\nOnce per program:\n")
    print("| figure | tapmint (Linux) | peer | tapmint / peer | Tapmint.exe (Wine) |")
    print("|---|---|---|---|---|")

    def line(name, peer_name, peer_value):
        ours = le.get(name, float("nan"))
        ratio = ours / peer_value if peer_value else float("nan")
        print(f"| {name} | {ours:.2f} | {peer_name} {peer_value:.2f} | {ratio:.2f} | "
              f"{we.get(name, float('nan')):.2f} |")

    line("CPU % at 100", "xdotool", xe.get("CPU % at 100", float("nan")))
    print(f"| idle wake-ups/s | {le.get('idle wake-ups/s', float('nan')):.2f} | – | – | "
          f"{we.get('idle wake-ups/s', float('nan')):.2f} |")
    line("peak MiB", "minimal Qt window", qe["peak MiB"])
    line("start-up ms", "minimal Qt window", qe["start-up ms"])


if __name__ == "__main__":
    main()
