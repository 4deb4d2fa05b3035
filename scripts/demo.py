#!/usr/bin/env python3
"""A short demonstration for a machine without a display: Tapmint under Xvfb clicks into a target
for about two seconds, then the clicks received and the rate achieved are printed, and a screenshot
of the window is saved."""

import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
os.environ.setdefault("TAPMINT_E2E_HELPERS", os.path.join(ROOT, "build", "linux", "tests", "e2e"))

from harness import Desktop, Installed, median_interval, stored, wait_until  # noqa: E402


def main():
    binary = os.path.join(ROOT, "build", "linux", "desktop", "linux", "tapmint")
    rate = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    screenshot = os.path.join(ROOT, "build", "tapmint-demo.png")
    desktop = Desktop()
    app = Installed(binary, "tapmint", stored(rate))
    try:
        target = desktop.start_target()
        process = desktop.spawn([app.path], stderr=subprocess.DEVNULL)
        window = desktop.wait_window("^Pallimor", pid=process.pid)
        started = desktop.key("ctrl+F11")
        time.sleep(2.0)
        desktop.key("ctrl+F12")
        time.sleep(0.3)
        presses = target.presses()
        wait_until(lambda: desktop.window_name(window) == str(len(presses)), 2)
        subprocess.run(["import", "-window", window, screenshot], env=desktop.env, check=True)
        print(f"Tapmint at rate {rate} (period {1000 // rate} ms) under Xvfb {desktop.display}")
        print(f"clicks received by the target: {len(presses)}; title shows: "
              f"{desktop.window_name(window)}")
        if len(presses) >= 2:
            mean = (presses[-1] - presses[0]) / (len(presses) - 1)
            print(f"first click {1000 * (presses[0] - started):.0f} ms after Ctrl+F11; "
                  f"achieved {1 / mean:.1f} clicks per second "
                  f"(median interval {1000 * median_interval(presses):.1f} ms)")
        print(f"screenshot of the window: {screenshot}")
    finally:
        desktop.close()
        app.remove()


if __name__ == "__main__":
    main()
