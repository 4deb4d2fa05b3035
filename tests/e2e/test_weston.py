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

from desktops import BOX_TITLE as TITLE, App, DESIGN_TITLE, DesktopTestCase
from harness import Installed, wait_until
from wayland_harness import Weston, require_root

BINARY = os.environ.get("TAPMINT_BINARY", "")
ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
SET_TITLE = re.compile(r'xdg_toplevel#(\d+)\.set_title\("(.*)"\)')


def setUpModule():
    require_root(ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")


class WestonTest(DesktopTestCase):
    """weston has no key bindings that run a command and no way for the test to click either: the
    keys are the command line's, and there is no marker."""

    def setUp(self):
        self.session = Weston(ROOT)
        self.addCleanup(self.session.close)

    def open_app(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.session.spawn([app.path], env=dict(self.session.env, WAYLAND_DEBUG="client"),
                                     stderr=subprocess.PIPE, text=True, errors="replace")
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        # The titles of the program's windows as it sets them, by window: weston tells no other
        # program.
        titles = {}

        def read():
            for line in process.stderr:
                match = SET_TITLE.search(line)
                if match:
                    titles[match.group(1)] = match.group(2)
        threading.Thread(target=read, daemon=True).start()
        started = App(app, process, titles)
        self.assertTrue(wait_until(lambda: DESIGN_TITLE in titles.values(), 20), titles)
        return started

    def hot_key(self, action):
        at = time.monotonic()
        result = self.session.run([BINARY, "--" + action], timeout=30)
        self.assertEqual(result.returncode, 0, (action, result.stderr))
        return at

    def title(self, app):
        return next(iter(app.window.values()), None)

    def close_app(self, app):
        app.process.send_signal(signal.SIGTERM)  # weston closes no other program's window
        return app.process.wait(5)

    def test_one_box_says_there_is_no_way_to_click_and_the_commands_answer(self):
        app = self.open_app()
        titles = app.window
        self.assertTrue(wait_until(
            lambda: sorted(titles.values()) == sorted([DESIGN_TITLE, TITLE]), 20), titles)
        self.hot_key("start")
        time.sleep(1.0)
        # The stop's answer comes from the program's event loop, after the ticks of the run.
        self.hot_key("stop")
        # One box, however many ticks the run had.
        self.assertEqual(list(titles.values()).count(TITLE), 1, titles)
        self.assertIsNone(app.process.poll())
        self.close_app(app)


if __name__ == "__main__":
    unittest.main()
