#!/usr/bin/env python3
"""Soak run: one clicking run at rate 100 for a given time on Linux under Xvfb, then the clicks
received, the title's count, the lost clicks and the resident memory at the start and the end.
Exits 1 when a click was lost or resident memory grew by 1 MiB or more.

Usage: scripts/soak.py [--seconds N]   (default 1800; build the linux preset first)"""

import argparse
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(ROOT, "build", "linux", "tests", "e2e"))

from harness import Desktop, Installed, stored, wait_until  # noqa: E402


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=1800)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "linux", "desktop", "linux",
                                                         "tapmint"))
    args = parser.parse_args()
    desktop = Desktop()
    app = Installed(args.binary, "tapmint", stored(100))
    try:
        target = desktop.start_target()
        process = desktop.spawn([app.path], stderr=subprocess.DEVNULL)
        window = desktop.wait_window("^Pallimor", pid=process.pid)
        desktop.key("ctrl+F11")
        time.sleep(2.0)
        start_kib = resident_kib(process.pid)
        time.sleep(max(0.0, args.seconds - 2.0))
        end_kib = resident_kib(process.pid)
        desktop.key("ctrl+F12")
        time.sleep(0.5)
        received = len(target.presses())
        released = len(target.releases())
        title = desktop.window_name(window)
        wait_until(lambda: desktop.window_name(window) == str(received), 3)
        title = desktop.window_name(window)
        count = int(title) if title.isdigit() else -1
        lost = count - received
        print(f"soak: {args.seconds:.0f} s at rate 100")
        print(f"clicks received: {received} (releases {released}); title shows: {title}; "
              f"lost: {lost}")
        print(f"resident memory: {start_kib} KiB at the start, {end_kib} KiB at the end, "
              f"growth {end_kib - start_kib} KiB")
        ok = lost == 0 and released == received and end_kib - start_kib < 1024
        print("soak passed" if ok else "soak FAILED")
        return 0 if ok else 1
    finally:
        desktop.close()
        app.remove()


if __name__ == "__main__":
    sys.exit(main())
