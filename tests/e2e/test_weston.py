"""End-to-end test of the Linux build on weston 16, in the Debian forky root that
scripts/debian-root.sh forky builds once per machine. weston offers no way to click to a
program, neither the wlroots virtual pointer nor a portal: Tapmint says so in one box, and
nothing hangs; the command line still answers."""

import os
import re
import signal
import subprocess
import threading
import time
import unittest

from desktops import BOX_TITLE as TITLE, DESIGN_TITLE
from harness import Installed, wait_until
from wayland_harness import Weston, require_root

BINARY = os.environ.get("TAPMINT_BINARY", "")
ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
SET_TITLE = re.compile(r'xdg_toplevel#(\d+)\.set_title\("(.*)"\)')


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class WestonTest(unittest.TestCase):
    def test_one_box_says_there_is_no_way_to_click_and_the_commands_answer(self):
        session = Weston(ROOT)
        self.addCleanup(session.close)
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        # The titles of Tapmint's windows, as it sets them: weston tells no other program.
        titles = {}
        process = session.spawn([app.path], env=dict(session.env, WAYLAND_DEBUG="client"),
                                stderr=subprocess.PIPE, text=True, errors="replace")

        def read():
            for line in process.stderr:
                match = SET_TITLE.search(line)
                if match:
                    titles[match.group(1)] = match.group(2)
        threading.Thread(target=read, daemon=True).start()
        self.assertTrue(wait_until(
            lambda: sorted(titles.values()) == sorted([DESIGN_TITLE, TITLE]), 20), titles)
        for command in ("--start", "--stop"):
            result = session.run([BINARY, command], timeout=30)
            self.assertEqual(result.returncode, 0, (command, result.stderr))
        time.sleep(1.0)
        # One box, however many ticks the run had.
        self.assertEqual(list(titles.values()).count(TITLE), 1, titles)
        self.assertIsNone(process.poll())
        process.send_signal(signal.SIGTERM)
        process.wait(5)


if __name__ == "__main__":
    unittest.main()
