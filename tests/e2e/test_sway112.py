"""The sway tests again on sway 1.12 (Qt 6.11 for tapmint), in the Debian forky root that
scripts/debian-root.sh forky builds once per machine: keys bound in sway's config to the two
commands, clicks through the wlroots virtual pointer, no box."""

import os
import unittest

import test_sway

ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")


def setUpModule():
    if not os.path.exists(os.path.join(ROOT, ".tapmint-packages")):
        raise unittest.SkipTest(f"no forky root at {ROOT}: scripts/debian-root.sh forky could not "
                                "build it (see the output of e2e.wayland.forky_root)")


class Sway112Test(test_sway.SwayTest):
    SYSTEM_ROOT = ROOT
    NAME = "sway 1.12"


if __name__ == "__main__":
    unittest.main()
