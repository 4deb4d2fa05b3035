#!/usr/bin/env python3
"""Start and stop latency on KDE Plasma 5.27: the time from a real Ctrl+F11, pressed through
KWin's own input, to the first click that a Wayland window receives, and from Ctrl+F12 to the
last. Each session is new (its own HOME and KWin), and Tapmint is started twice in it: the first
start and a later one, which finds what the first left. With `--entry installed` the session has
Tapmint's desktop entry before KWin starts, as a package would; with `--entry none` it has none,
as for a new user's portable archive, which writes its own at the first start where it does.

Builds given with --build run alternately, round after round, so that the machine's load falls on
all of them alike.

Usage: bench/firstclick.py [--build PATH ...] [--runs N] [--entry installed,none] [--settle S]
       [--monitor]   (also when each step of the key shows on the session bus, and KDE's
                     application cache rebuilt)"""

import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "linux")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(BUILD, "tests", "e2e"))

from harness import Installed, stored, wait_until  # noqa: E402
from wayland_harness import KWin  # noqa: E402

KEY_CTRL, KEY_F11, KEY_F12 = 29, 87, 88
DESIGN_TITLE = "Pallimor--《Oskeru……编制》"


# The steps of a start key on the session bus, in order: KDE's shortcut daemon (inside KWin) tells
# KDE's portal, which tells the desktop portal, which tells Tapmint; Tapmint's first click goes
# back through both portals to KWin.
STEPS = (("kglobalaccel", "member=globalShortcutPressed"),
         ("kde portal", "interface=org.freedesktop.impl.portal.GlobalShortcuts; member=Activated"),
         ("portal", "interface=org.freedesktop.portal.GlobalShortcuts; member=Activated"),
         ("tapmint click", "interface=org.freedesktop.portal.RemoteDesktop; "
                           "member=NotifyPointerButton"),
         ("kde portal click", "interface=org.freedesktop.impl.portal.RemoteDesktop; "
                              "member=NotifyPointerButton"))


class BusSteps:
    """The session bus's messages with their times, from dbus-monitor."""

    def __init__(self, kwin):
        self.path = os.path.join(kwin.runtime, "monitor.log")
        self.file = open(self.path, "w")
        kwin.spawn(["dbus-monitor", "--session"], stdout=self.file, stderr=subprocess.DEVNULL)
        # dbus-monitor stamps messages on the wall clock; the target, on the monotonic one.
        self.offset = time.time() - time.monotonic()
        time.sleep(0.3)

    def after(self, start):
        """Each step's first time after `start` (monotonic), in ms after it."""
        self.file.flush()
        found = {}
        with open(self.path, errors="replace") as file:
            for line in file:
                if " time=" not in line:
                    continue
                at = float(line.split(" time=", 1)[1].split()[0]) - self.offset
                if at < start:
                    continue
                for name, needle in STEPS:
                    if needle in line and name not in found:
                        found[name] = round((at - start) * 1000)
        return found


def cache_times(kwin):
    """The times of change of KDE's application cache files (KWin builds them), monotonic."""
    cache = kwin.env["XDG_CACHE_HOME"]
    offset = time.time() - time.monotonic()
    names = os.listdir(cache) if os.path.isdir(cache) else []
    return {name: os.stat(os.path.join(cache, name)).st_mtime - offset
            for name in names if name.startswith("ksycoca")}


def one_run(kwin, target, steps, rate_seconds=1.0):
    with target.lock:
        target.events.clear()
    started = kwin.key(KEY_CTRL, KEY_F11)
    sent = kwin.key_sent
    time.sleep(rate_seconds)
    stopped = kwin.key(KEY_CTRL, KEY_F12)
    time.sleep(0.6)
    presses = target.presses()
    if steps:
        rebuilt = [round((at - started) * 1000) for name, at in cache_times(kwin).items()
                   if steps.cache.get(name) != at]
        steps.cache = cache_times(kwin)
        if rebuilt:
            print(f"  KDE's application cache rebuilt {rebuilt[0]} ms after the key's helper "
                  f"started (negative: before)", flush=True)
        print(f"  key helper's own start {round((sent - started) * 1000)} ms; on the bus after "
              f"the keys were sent (ms): {steps.after(sent)}", flush=True)
    if not presses:
        return None, None
    return (presses[0] - started) * 1000, (presses[-1] - stopped) * 1000


def session(binary, entry, settle, runs_per_start, monitor):
    """[(start, run, first click ms, last click after the stop ms)] for one new session."""
    os.environ["TAPMINT_BINARY"] = binary  # the entry the session installs names it
    kwin = KWin(tapmint_entry=entry == "installed")
    rows = []
    try:
        target = kwin.start_target()
        steps = BusSteps(kwin) if monitor else None
        if steps:
            steps.cache = cache_times(kwin)
        # Both starts from the same folder, as a user's own copy: the later one finds its entry.
        app = Installed(binary, "tapmint", stored("100"))
        for start in ("first", "later"):
            process = kwin.spawn([app.path], stderr=subprocess.DEVNULL)
            try:
                found = wait_until(lambda: [w for w in kwin.windows(process.pid)
                                            if w[5].startswith(DESIGN_TITLE)], 20)
                if not found:
                    raise RuntimeError("no window")
                covered = found[0]
                windows = kwin.windows()
                box = [w for w in windows if w[0] == target.process.pid][0]
                # A point of the target beside Tapmint's window.
                for dx in range(20, box[3] - 20, 40):
                    x, y = box[1] + dx, box[2] + box[4] // 2
                    if not covered[1] <= x < covered[1] + covered[3]:
                        break
                moving = time.monotonic()
                kwin.move_pointer(x, y)
                if steps:
                    print(f"  pointer helper took {round((time.monotonic() - moving) * 1000)} ms",
                          flush=True)
                time.sleep(settle)
                for run in range(runs_per_start):
                    first, last = one_run(kwin, target, steps)
                    rows.append((start, run, first, last))
                    time.sleep(0.5)
            finally:
                kwin.close_windows(process.pid)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        app.remove()
    finally:
        kwin.close()
    return rows


def load():
    with open("/proc/loadavg") as file:
        return file.read().split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="append",
                        help="a tapmint binary (repeatable); this tree's build by default")
    parser.add_argument("--runs", type=int, default=3, help="sessions per build and entry")
    parser.add_argument("--entry", default="installed,none")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the window showing and the first key")
    parser.add_argument("--runs-per-start", type=int, default=2)
    parser.add_argument("--monitor", action="store_true",
                        help="also print when each step of the key shows on the session bus")
    args = parser.parse_args()
    builds = args.build or [os.path.join(BUILD, "desktop", "linux", "tapmint")]
    results = {}
    for round_ in range(args.runs):
        for entry in args.entry.split(","):
            for binary in builds:
                rows = session(os.path.abspath(binary), entry, args.settle, args.runs_per_start,
                               args.monitor)
                average = load()
                for start, run, first, last in rows:
                    results.setdefault((binary, entry, start, run), []).append((first, last))
                    print(f"round {round_} {binary} entry={entry} start={start} run={run}: "
                          f"first {first and round(first)} ms, last {last and round(last)} ms "
                          f"(load {average})", flush=True)
    print("\nbuild | entry | start | run | first click after Ctrl+F11 (ms) | last after Ctrl+F12")
    for (binary, entry, start, run), values in results.items():
        firsts = [round(f) for f, _ in values if f is not None]
        lasts = [round(last) for _, last in values if last is not None]
        print(f"{binary} | {entry} | {start} | {run} | {firsts} median "
              f"{statistics.median(firsts) if firsts else '-'} | {lasts} median "
              f"{statistics.median(lasts) if lasts else '-'}")


if __name__ == "__main__":
    main()
