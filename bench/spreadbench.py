#!/usr/bin/env python3
"""Spread benchmark: the intervals of runs with a random spread of the period (the Variation
option), on X11 (Xvfb) and in a sway session, beside the same rate without one. Drives the real
program as a user does (a settings file, Ctrl+F11, a click target, Ctrl+F12) and prints, for each
rate and share, the clicks, the mean interval and the achieved rate against the rate asked for,
the standard deviation and the shortest and longest interval.

Usage: bench/spreadbench.py [--seconds S] [--rates 10,20,50,100] [--shares 0,30,50] [--no-sway]
Build first: cmake --preset linux && cmake --build --preset linux."""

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

from harness import Desktop, Installed, intervals, stored  # noqa: E402


def settings(rate, share):
    return stored(rate) + (f"[Options]\nVariation={share}\n" if share else "")


def figures(name, rate, share, presses):
    gaps = intervals(presses)
    if len(gaps) < 3:
        return f"{name:6} {rate:5} {share:4}%  too few clicks ({len(presses)})"
    mean = statistics.mean(gaps)
    return (f"{name:6} {rate:5} {share:4}% {len(presses):7} {mean * 1000:9.2f} {1 / mean:9.2f} "
            f"{1 / mean / rate:7.3f} {statistics.pstdev(gaps) * 1000:8.2f} "
            f"{min(gaps) * 1000:7.1f} {max(gaps) * 1000:7.1f}")


def x11_run(rate, share, seconds):
    desktop = Desktop()
    try:
        target = desktop.start_target()
        app = Installed(TAPMINT, "tapmint", settings(rate, share))
        try:
            process = desktop.spawn([app.path])
            desktop.wait_window("^Pallimor", pid=process.pid)
            desktop.key("ctrl+F11")
            time.sleep(seconds)
            desktop.key("ctrl+F12")
            time.sleep(0.5)
            return target.presses()
        finally:
            app.remove()
    finally:
        desktop.close()


def sway_run(sway, target, rate, share, seconds):
    with target.lock:
        target.events.clear()
    app = Installed(TAPMINT, "tapmint", settings(rate, share))
    try:
        process = sway.spawn([app.path])
        sway.wait_window(process.pid, "Pallimor")
        sway.move_pointer(120, 120)
        sway.key("F11")
        time.sleep(seconds)
        sway.key("F12")
        time.sleep(0.8)
        sway.end(process)
        return target.presses()
    finally:
        app.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--rates", default="10,20,50,100")
    parser.add_argument("--shares", default="0,30,50")
    parser.add_argument("--no-sway", action="store_true")
    args = parser.parse_args()
    rates = [int(r) for r in args.rates.split(",")]
    shares = [int(s) for s in args.shares.split(",")]
    print(f"{'where':6} {'rate':>5} {'share':>5} {'clicks':>7} {'mean ms':>9} {'per s':>9} "
          f"{'ratio':>7} {'sd ms':>8} {'min ms':>7} {'max ms':>7}")
    for rate in rates:
        for share in shares:
            print(figures("X11", rate, share, x11_run(rate, share, args.seconds)), flush=True)
    if args.no_sway:
        return
    from wayland_harness import Sway  # only where sway runs
    sway = Sway(TAPMINT)
    try:
        target = sway.start_target()
        for rate in rates:
            for share in shares:
                presses = sway_run(sway, target, rate, share, args.seconds)
                print(figures("sway", rate, share, presses), flush=True)
    finally:
        sway.close()


if __name__ == "__main__":
    main()
