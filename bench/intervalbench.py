#!/usr/bin/env python3
"""Interval benchmark: the intervals that runs with Interval set achieve against the interval
asked for, on each way Tapmint clicks: X11 (Xvfb, XTest), sway (the wlroots virtual pointer),
Wine (Tapmint.exe, SendInput and the timer queue), KDE Plasma 5.27's RemoteDesktop portal
(NotifyPointerButton) and Plasma 6.3's portal through libei (in its Debian 13 root). Drives the
real programs as a user does (a settings file, the start key, a click target, the stop key) and
prints, for each path and interval, the clicks, the mean and median interval achieved, the
achieved rate against the asked one and the longest interval. The row of 1 ms is each path's
highest sustained rate.

With --sequence each run is a click sequence of three steps instead, two clicks, one with a
wait of its own equal to the interval, and one more, so that every interval asked for is still
the same and the rows show what going from step to step costs.

Usage: bench/intervalbench.py [--seconds S] [--intervals 1,2,5,10,100,1000]
                              [--paths x11,sway,wine,kde,libei] [--sequence]
Build first: scripts/test.sh (or the linux and windows presets)."""

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "linux")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(BUILD, "tests", "e2e"))
TAPMINT = os.path.join(BUILD, "desktop", "linux", "tapmint")
os.environ.setdefault("TAPMINT_BINARY", TAPMINT)
TAPMINT_EXE = os.path.join(ROOT, "build", "windows", "desktop", "win32", "Tapmint.exe")
os.environ.setdefault("TAPMINT_EXE", TAPMINT_EXE)
os.environ.setdefault("TAPMINT_WIN32_HELPERS", os.path.join(ROOT, "build", "windows", "tests",
                                                            "e2e"))
os.environ.setdefault("TAPMINT_WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))

from harness import Desktop, Installed, intervals, median_interval, stored  # noqa: E402


SEQUENCE = False


def settings(interval, line_end="\n"):
    text = stored(10, line_end) + f"[Options]{line_end}Interval={interval}{line_end}"
    if SEQUENCE:
        text += (f"[Sequence]{line_end}Step1=Clicks=2{line_end}Step2=Wait={interval}{line_end}"
                 f"Step3=Clicks=1{line_end}")
    return text


def length(interval, seconds):
    """Long enough for a few intervals of the slowest."""
    return max(seconds, 4.5 * interval / 1000)


def figures(name, interval, presses):
    gaps = intervals(presses)
    if len(gaps) < 2:
        return f"{name:6} {interval:7}  too few clicks ({len(presses)})"
    mean = statistics.mean(gaps)
    return (f"{name:6} {interval:7} {len(presses):7} {mean * 1000:10.3f} "
            f"{median_interval(presses) * 1000:10.3f} {1 / mean:9.1f} "
            f"{interval / 1000 / mean:7.3f} {max(gaps) * 1000:8.2f}")


def x11(intervals_ms, seconds):
    for interval in intervals_ms:
        desktop = Desktop()
        try:
            target = desktop.start_target()
            app = Installed(TAPMINT, "tapmint", settings(interval))
            try:
                process = desktop.spawn([app.path])
                desktop.wait_window("^Pallimor", pid=process.pid)
                desktop.key("ctrl+F11")
                time.sleep(0.2 + length(interval, seconds))
                desktop.key("ctrl+F12")
                time.sleep(0.5)
                yield interval, target.presses()
            finally:
                app.remove()
        finally:
            desktop.close()


def sway(intervals_ms, seconds):
    from wayland_harness import Sway
    session = Sway(TAPMINT)
    try:
        target = session.start_target()
        for interval in intervals_ms:
            with target.lock:
                target.events.clear()
            app = Installed(TAPMINT, "tapmint", settings(interval))
            try:
                process = session.spawn([app.path])
                session.wait_window(process.pid, "Pallimor")
                session.move_pointer(120, 120)
                session.key("F11")
                time.sleep(0.2 + length(interval, seconds))
                session.key("F12")
                time.sleep(0.8)
                session.end(process)
                yield interval, target.presses()
            finally:
                app.remove()
    finally:
        session.close()


def wine(intervals_ms, seconds):
    import test_wine
    for interval in intervals_ms:
        test = test_wine.WineTest("run")
        test.run = lambda: None
        test.setUp()
        try:
            _, process, window = test.start(settings(interval, "\r\n"))
            test.desktop.key("ctrl+F11")
            time.sleep(0.2 + length(interval, seconds))
            test.desktop.key("ctrl+F12")
            time.sleep(0.5)
            yield interval, test.target.presses()
            test.close_main(process, window)
        finally:
            test.doCleanups()


def kwin(module, cls, intervals_ms, seconds):
    """A Plasma session of the KWin tests, one per interval, as each first start asks anew."""
    import importlib
    session_class = getattr(importlib.import_module(module), cls)
    for interval in intervals_ms:
        test = session_class("run")
        test.run = lambda: None
        test.setUp()
        try:
            test.start(settings(interval))
            test.kwin.key(29, 87)  # Ctrl+F11
            time.sleep(0.2 + length(interval, seconds))
            test.kwin.key(29, 88)  # Ctrl+F12
            time.sleep(0.8)
            yield interval, test.target.presses()
        finally:
            test.doCleanups()


PATHS = {
    "x11": ("X11", x11),
    "sway": ("sway", sway),
    "wine": ("Wine", wine),
    "kde": ("KDE", lambda i, s: kwin("test_kwin", "KWinSession", i, s)),
    "libei": ("libei", lambda i, s: kwin("test_plasma6", "Plasma6Test", i, s)),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--intervals", default="1,2,5,10,100,1000")
    parser.add_argument("--paths", default="x11,sway,wine,kde,libei")
    parser.add_argument("--sequence", action="store_true")
    args = parser.parse_args()
    global SEQUENCE
    SEQUENCE = args.sequence
    asked = [int(i) for i in args.intervals.split(",")]
    print(f"{'path':6} {'asked ms':>7} {'clicks':>7} {'mean ms':>10} {'median ms':>10} "
          f"{'per s':>9} {'ratio':>7} {'max ms':>8}")
    for key in args.paths.split(","):
        name, run = PATHS[key]
        try:
            for interval, presses in run(asked, args.seconds):
                print(figures(name, interval, presses), flush=True)
        except Exception as error:  # a stack that cannot start here: say so, go on
            print(f"{name:6} not measured: {error}", flush=True)


if __name__ == "__main__":
    main()
