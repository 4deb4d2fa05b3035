"""The sway tests again on sway 1.12 (Qt 6.11 for tapmint), in the Debian forky root that
scripts/debian-root.sh forky builds once per machine: keys bound in sway's config to the two
commands, clicks through the wlroots virtual pointer, no box."""

import os
import unittest

import test_sway
from wayland_harness import require_root

ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class Sway112Test(test_sway.SwayTest):
    SYSTEM_ROOT = ROOT
    NAME = "sway 1.12"


if __name__ == "__main__":
    unittest.main()
