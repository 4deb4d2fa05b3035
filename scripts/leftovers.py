#!/usr/bin/env python3
"""Finds the processes that a test run left running: those of the programs that the tests start
(display servers, compositors, session buses, portals, Wine, Tapmint itself) that were not running
before it. `snapshot FILE` notes what runs now; `check FILE` lists every such program started
since and fails when there is one, so that a test that leaves one behind is seen where it
happens rather than as a slower machine later.

Usage: leftovers.py snapshot FILE | leftovers.py check FILE"""

import json
import os
import sys

# The tests' own reading of /proc.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import processes  # noqa: E402

# The programs that the tests start, by the name of their executable. A process of another name
# is none of the tests' business: the machine's own services come and go as they please.
STARTED_BY_TESTS = {
    "Xvfb", "Xwayland", "openbox", "dbus-daemon", "dbus-launch", "at-spi-bus-launcher",
    "at-spi2-registryd", "sway", "swaybg", "labwc", "weston", "kwin_wayland", "kwin_wayland_wrapper",
    "gnome-shell", "mutter", "xdg-desktop-portal", "xdg-desktop-portal-kde",
    "xdg-desktop-portal-gnome", "xdg-desktop-portal-gtk", "xdg-desktop-portal-wlr",
    "xdg-permission-store", "xdg-document-portal", "pipewire", "wireplumber", "kded5", "kded6",
    "kglobalaccel5", "kglobalacceld", "wineserver", "wine", "wine64", "wine-preloader",
    "wine64-preloader", "winedevice.exe", "services.exe", "explorer.exe", "plugplay.exe",
    "rpcss.exe", "svchost.exe", "conhost.exe", "Tapmint.exe", "tapmint", "click_target",
    "click_target.exe", "wl_click_target", "qemu-aarch64", "qemu-aarch64-static",
}


def running():
    """Every process that has not ended, as {pid: (start time, executable name, command line)}."""
    return {str(p.pid): (p.start, os.path.basename(p.command.split(" ", 1)[0]) or p.name,
                         p.command)
            for p in processes() if p.state != "Z"}


def ours(process):
    _, name, command = process
    return name in STARTED_BY_TESTS or any(
        os.path.basename(word) in STARTED_BY_TESTS for word in command.split()[:2])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("snapshot", "check"):
        sys.exit(__doc__)
    path = sys.argv[2]
    if sys.argv[1] == "snapshot":
        with open(path, "w") as file:
            json.dump({pid: start for pid, (start, _, _) in running().items()}, file)
        return
    with open(path) as file:
        before = json.load(file)
    left = [(pid, process) for pid, process in running().items()
            if before.get(pid) != process[0] and ours(process)]
    for pid, (_, _, command) in sorted(left, key=lambda item: int(item[0])):
        print(f"left running: {pid} {command[:200]}")
    if left:
        sys.exit(f"{len(left)} processes of the tests are still running")
    print("no process of the tests is left running")


if __name__ == "__main__":
    main()
