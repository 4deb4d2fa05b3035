"""End-to-end tests of the Linux build in a Wayland session of sway: the real tapmint, natively on
Wayland, clicking through the wlroots virtual pointer, with Ctrl+F11 and Ctrl+F12 bound in sway's
config to `tapmint --start` and `--stop`."""

import os
import subprocess
import time
import unittest

from desktops import BOX_TITLE as TITLE, App, CountedRunTests, DESIGN_TITLE, DesktopTestCase
from harness import Installed, check_spread, median_interval, stored, wait_until
from wayland_harness import Sway

BINARY = os.environ.get("TAPMINT_BINARY", "")
# A point of the click target, which fills the output around tapmint's floating window.
TARGET_POINT = (120, 120)
# The key reaches tapmint through sway starting `tapmint --start`, a process that loads Qt and
# connects to the session bus: about 0.1 s more than a key grab's way.
COMMAND_LATENCY = 0.25


class SwayTest(CountedRunTests, DesktopTestCase):
    # Whether other desktops' portal backends are on the session bus, as beside KDE and GNOME.
    FOREIGN_PORTALS = False
    # A Debian root with a newer sway to run the session in; the machine's own when None.
    SYSTEM_ROOT = None
    NAME = "sway"
    KEY_LATENCY = COMMAND_LATENCY

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway(BINARY, foreign_portals=cls.FOREIGN_PORTALS, system_root=cls.SYSTEM_ROOT)
        cls.addClassCleanup(cls.sway.close)  # also when the target below does not start
        cls.target = cls.sway.start_target()

    def setUp(self):
        with self.target.lock:
            self.target.events.clear()

    def open_app(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.sway.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.sway.end, process)
        window = self.sway.wait_window(process.pid, DESIGN_TITLE)
        # The seat has a pointer once the first virtual pointer exists: put it on the target.
        self.sway.move_pointer(*TARGET_POINT)
        return App(app, process, window)

    def start(self, settings=None):
        app = self.open_app(settings)
        return app.process, app.window

    def hot_key(self, action):
        return self.sway.key({"start": "F11", "stop": "F12"}[action])

    def hold_hot_key(self, seconds):
        return self.sway.hold("F9", seconds)  # bound to start on its press, stop on its release

    def title(self, app):
        return self.sway.title(getattr(app, "window", app))

    def send_marker(self, button):
        for state in ("press", "release"):
            self.sway.swaymsg(f"seat seat0 cursor {state} button{button}")

    def close_app(self, app):
        self.sway.close_window(app.window)
        return app.process.wait(5)

    def test_middle_clicks_with_a_spread_keep_their_mean_rate(self):
        _, window = self.start(stored("20") + "[Options]\nButton=Middle\nVariation=50\n")
        self.hot_key("start")
        time.sleep(3.0)
        stopped = self.hot_key("stop")
        self.marker_after(stopped + self.KEY_LATENCY + 0.5, button=1)
        presses = self.target.presses(2)
        self.assertEqual(len(self.target.presses(1)), 1)  # the marker
        check_spread(self, presses, 0.050)  # 25 to 75 ms, drawn anew each time
        self.assertTrue(self.wait_title(window, str(len(presses))), self.sway.title(window))

    def test_stop_within_200ms_of_start_gives_the_pending_click_only(self):
        _, window = self.start()
        # Both commands reach the instance well within the 200 ms before the first tick.
        started = time.monotonic()
        self.sway.run(["sh", "-c", f"{BINARY} --start; {BINARY} --stop"])
        if time.monotonic() - started > 0.18:
            self.skipTest("the commands took longer than the first tick's 200 ms on this machine")
        self.marker_after(started + 1.0)
        self.assertEqual(len(self.target.presses()), 1)
        self.assertTrue(self.wait_title(window, "1"), self.sway.title(window))

    def test_an_interval_with_a_press_time_toggled_from_the_command_line(self):
        _, window = self.start(stored("10") + "[Options]\nInterval=50\nPressTime=20\n")
        self.assertEqual(self.sway.run([BINARY, "--toggle"]).returncode, 0)
        time.sleep(1.5)
        stopped = time.monotonic()
        self.assertEqual(self.sway.run([BINARY, "--toggle"]).returncode, 0)
        self.marker_after(stopped + COMMAND_LATENCY + 0.5)
        presses, releases = self.target.presses(), self.target.releases()
        held = [b - a for a, b in zip(presses, releases)]
        print(f"{self.NAME} Interval=50 PressTime=20: {len(presses)} clicks, median "
              f"{median_interval(presses) * 1000:.2f} ms, held {min(held) * 1000:.1f} to "
              f"{max(held) * 1000:.1f} ms")
        self.assertGreaterEqual(len(presses), 15)
        self.assertEqual(len(releases), len(presses))
        self.assertAlmostEqual(median_interval(presses), 0.050, delta=0.01)
        # The last press may be cut short: the second toggle lets it go at once. A press or a
        # release that reaches the target late on a loaded machine lengthens one hold and
        # shortens the next: the middle hold is the press time, and nine in ten are near it.
        whole = sorted(held[:-1])
        self.assertAlmostEqual(whole[len(whole) // 2], 0.020, delta=0.005, msg=held)
        self.assertGreaterEqual(len([h for h in whole if 0.010 <= h <= 0.045]), 0.9 * len(whole),
                                held)
        # The second toggle ended the run there and then.
        self.assertLess(presses[-1], stopped + COMMAND_LATENCY + 0.5)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.sway.title(window))

    def test_a_key_reaches_the_focused_window_through_the_virtual_keyboard(self):
        key_e, control = 18, 0x4  # the evdev code; the keymap's Control bit
        _, window = self.start(stored("20") + "[Options]\nKey=E\n")
        self.sway.swaymsg('[title="^click target$"] focus')
        with self.target.lock:
            self.target.keys.clear()
        # Started and stopped from the command line: a key of wtype's own keyboard would make
        # sway switch the seat's keyboard in the middle of the run's keys.
        started = time.monotonic()
        self.assertEqual(self.sway.run([BINARY, "--start"]).returncode, 0)
        self.assertTrue(wait_until(lambda: len(self.target.key_events(key_e)) >= 10, 10),
                        "no keys")
        stopped = time.monotonic()
        self.assertEqual(self.sway.run([BINARY, "--stop"]).returncode, 0)
        # The test's own x, typed once the stop has long arrived: no E of Tapmint's after it.
        # wtype types through a keymap of its own, whose codes are no keyboard's: any key other
        # than E's is the marker.
        time.sleep(max(0.0, stopped + COMMAND_LATENCY + 0.6 - time.monotonic()))
        self.assertEqual(self.sway.run(["wtype", "x"]).returncode, 0)

        def marker_keys():
            return [k for k in self.target.key_events() if k[1] != key_e and k[2] > stopped]

        self.assertTrue(wait_until(marker_keys, 10), "marker unseen")
        marker = marker_keys()[0][2]
        downs = [k for k in self.target.key_events(key_e) if k[0] == "keydown"]
        ups = [k for k in self.target.key_events(key_e) if k[0] == "keyup"]
        self.assertEqual(len(downs), len(ups))
        self.assertEqual([k for k in downs if k[3] & control], [])
        self.assertEqual([k for k in downs if k[2] > stopped + COMMAND_LATENCY + 0.3], [])
        self.assertLess(downs[-1][2], marker)
        self.assertTrue(self.wait_title(window, str(len(downs))),
                        (self.sway.title(window), [round(k[2] - started, 3) for k in downs]))
        self.assertEqual(self.target.presses(), [])

    def test_a_sequence_of_a_key_step_and_a_click_step(self):
        _, window = self.start(stored("20") + self.KEY_AND_CLICK_SEQUENCE)
        self.sway.swaymsg('[title="^click target$"] focus')
        with self.target.lock:
            self.target.keys.clear()
        # From the command line, as the key test above: a key of wtype's would make sway switch
        # the seat's keyboard in the middle of the run's keys.
        self.assertEqual(self.sway.run([BINARY, "--start"]).returncode, 0)
        self.assertTrue(self.wait_title(window, "9", 20), self.sway.title(window))
        self.check_key_and_click_sequence(18)  # E's evdev code

    def test_a_key_bound_to_start_and_on_release_to_stop_clicks_while_held(self):
        _, window = self.start(stored("20"))
        down, up = self.hold_hot_key(2.0)
        self.marker_after(up + COMMAND_LATENCY + 0.5)
        presses = self.target.presses()
        self.assertGreater(len(presses), 15)
        self.assertGreater(presses[-1], down + 1.5)
        self.assertLess(presses[-1], up + COMMAND_LATENCY + 0.5)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.sway.title(window))

    def test_second_instance_warns_twice_and_start_reaches_the_first(self):
        _, window = self.start()
        second = self.sway.spawn([BINARY], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.sway.end, second)
        # The first instance holds the command line, so the second is refused both keys: one
        # box, then, once it is closed, the other, then its window.
        for _ in range(2):
            box = self.sway.wait_window(second.pid, TITLE)
            self.assertEqual(self.sway.window_names(second.pid), [TITLE])
            self.sway.close_window(box)
            wait_until(lambda: box not in [w[0] for w in self.sway.windows(second.pid)], 5)
        second_window = self.sway.wait_window(second.pid, DESIGN_TITLE)
        self.sway.move_pointer(*TARGET_POINT)

        # The command line, like the keys, reaches the first instance only.
        self.assertEqual(self.sway.run([BINARY, "--start"]).returncode, 0)
        time.sleep(0.5)
        stopped = time.monotonic()
        self.assertEqual(self.sway.run([BINARY, "--stop"]).returncode, 0)
        self.marker_after(stopped + COMMAND_LATENCY + 0.5)
        clicks = len(self.target.presses())
        self.assertGreaterEqual(clicks, 3)
        self.assertTrue(self.wait_title(window, str(clicks)), self.sway.title(window))
        self.assertEqual(self.sway.title(second_window), DESIGN_TITLE)

    def test_closing_ends_with_zero_and_the_commands_then_find_no_instance(self):
        process, window = self.start()
        self.sway.close_window(window)
        self.assertEqual(process.wait(5), 0)
        for command in ("--start", "--stop"):
            result = self.sway.run([BINARY, command])
            self.assertEqual(result.returncode, 1)
            self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
            self.assertIn("no Tapmint is running", result.stderr)


if __name__ == "__main__":
    unittest.main()
