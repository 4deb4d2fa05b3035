"""End-to-end tests of how a run starts, stops and keeps time on X11: the real tapmint under Xvfb,
its [Options] in the settings file, real key presses through XTest, and a target that logs every
press and release with its time."""

import signal
import time
import unittest

from harness import check_schedule, intervals, median_interval, wait_until
from test_options import with_options
from test_linux import TapmintTest


class MarkedRunTest(TapmintTest):
    """Runs of a Tapmint per case, and the test's own marker click that proves what did not
    come before it."""

    def start_case(self, settings):
        """A Tapmint of its own for one case of a table, and the target's log emptied; the
        program is ended with the case, also when it fails, so that the next case's program gets
        the keys."""
        with self.target.lock:
            self.target.events.clear()
        app, process, window = self.start(settings)
        self.case_processes.append(process)
        return app, process, window

    def end_case(self):
        for process in self.case_processes:
            process.kill()
            process.wait()
        self.case_processes = []

    def setUp(self):
        super().setUp()
        self.case_processes = []
        self.addCleanup(self.end_case)

    def assert_all_released(self):
        self.assertEqual(len(self.target.releases()), len(self.target.presses()))


class TimingTest(MarkedRunTest):
    def test_an_interval_keeps_its_schedule_and_the_stop_key_ends_it_at_once(self):
        cases = [
            # interval in ms, how long the run lasts in seconds
            (2000, 2.6),
            (5, 1.5),
            (1, 1.5),
        ]
        for interval, seconds in cases:
            with self.subTest(interval=interval):
                self.end_case()
                _, process, window = self.start_case(with_options(10, Interval=interval))
                started = self.desktop.key("ctrl+F11")
                time.sleep(seconds)
                stopped = self.desktop.key("ctrl+F12")
                # The next click of the schedule would have come within an interval.
                marker = self.marker_after(stopped + interval / 1000 + 0.5)
                presses = self.target.presses()
                self.assertEqual([t for t in presses if stopped + 0.05 < t < marker], [])
                self.assert_all_released()
                self.assertTrue(self.wait_title(window, str(len(presses)), timeout=10),
                                (self.title(window), len(presses)))
                check_schedule(self, presses, interval, started, stopped)
                self.assertTrue(0.1 <= presses[0] - started <= 1.0, presses[0] - started)

    def test_press_time_holds_each_press_and_every_end_lets_a_long_press_go(self):
        self.start_case(with_options(10, PressTime=60, Interval=300))
        self.desktop.key("ctrl+F11")
        time.sleep(1.5)
        stopped = self.desktop.key("ctrl+F12")
        self.marker_after(stopped + 0.8)
        presses, releases = self.target.presses(), self.target.releases()
        self.assertGreaterEqual(len(presses), 3)
        self.assertEqual(len(presses), len(releases))
        held = [release - press for press, release in zip(presses, releases)]
        print("held (ms):", [round(h * 1000, 1) for h in held])
        for h in held:
            self.assertTrue(0.055 <= h <= 0.5, held)

        # A press of 5 s, ended by the stop key, by the close, by the time limit and by the end of
        # the session (SIGTERM, which still ends the program as a signal does).
        for how in ("stop key", "close", "time", "terminated"):
            with self.subTest(how=how):
                self.end_case()
                options = dict(PressTime=5000, Interval=10000)
                if how == "time":
                    options["StopAfterSeconds"] = 1
                _, process, window = self.start_case(with_options(10, **options))
                self.desktop.key("ctrl+F11")
                self.assertTrue(wait_until(lambda: self.target.presses(), 10), "no press")
                pressed = self.target.presses()[0]
                ended = time.monotonic()
                if how == "stop key":
                    ended = self.desktop.key("ctrl+F12")
                elif how == "close":
                    ended = time.monotonic()
                    self.desktop.close_window(window)
                    self.assertEqual(process.wait(10), 0)
                elif how == "terminated":
                    ended = time.monotonic()
                    process.send_signal(signal.SIGTERM)
                    self.assertEqual(process.wait(10), -signal.SIGTERM)
                self.assertTrue(wait_until(lambda: self.target.releases(), 10), "never released")
                released = self.target.releases()[0]
                # Let go there and then, long before the press time was up.
                self.assertLess(released - pressed, 4.0)
                if how == "time":
                    self.assertAlmostEqual(released - pressed, 0.8, delta=0.5)
                else:
                    self.assertLess(released - ended, 1.5)
                self.assertEqual(len(self.target.presses()), 1)

    def test_one_key_toggles_a_held_key_clicks_and_stop_after_a_time_and_a_start_delay(self):
        # One key for both: a press starts, the next stops.
        _, process, window = self.start_case(
            with_options(20, StartKey="Ctrl+F11", StopKey="Ctrl+F11"))
        self.desktop.key("ctrl+F11")
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= 5, 10))
        stopped = self.desktop.key("ctrl+F11")
        marker = self.marker_after(stopped + 0.6)
        presses = self.target.presses()
        # The pending tick may still click once, as after the stop key.
        self.assertLessEqual(len([t for t in presses if stopped < t < marker]), 1)
        self.assertTrue(self.wait_title(window, str(len(presses))))
        self.end_case()

        # Held to click: a real key held through the keyboard's auto-repeat clicks until let go.
        _, process, window = self.start_case(with_options(20, HoldToClick=1))
        # The X server repeats a held key after its delay while another program has the focus.
        self.desktop.focus(self.desktop.windows("^click target$")[0])
        down = time.monotonic()
        self.desktop.xdotool("keydown", "ctrl+F11")
        time.sleep(2.0)
        self.desktop.xdotool("keyup", "F11")
        up = time.monotonic()
        self.desktop.xdotool("keyup", "ctrl")
        marker = self.marker_after(up + 0.6)
        presses = self.target.presses()
        self.assertGreater(len(presses), 20)
        # Clicks all through the hold, past the auto-repeat's start...
        self.assertGreater(presses[-1], down + 1.7)
        # ...and none once the key is up, but the tick that was pending then.
        self.assertLessEqual(len([t for t in presses if up + 0.06 < t < marker]), 1)
        self.assert_all_released()

        # Stop after a time and a start delay.
        self.end_case()
        _, process, window = self.start_case(
            with_options(10, StartDelay=1500, StopAfterSeconds=3, Interval=250))
        started = self.desktop.key("ctrl+F11")
        marker = self.marker_after(started + 4.5)
        presses = [t for t in self.target.presses() if t < marker]
        self.assertTrue(1.3 <= presses[0] - started <= 2.5, presses[0] - started)
        # Clicks at 1.5, 1.75 ... 2.75 s: six of them, none from 3 s on.
        self.assertLess(presses[-1] - started, 3.2)
        self.assertIn(len(presses), (5, 6, 7))
        self.assertEqual(intervals(presses) and round(median_interval(presses), 2), 0.25)
        self.assertTrue(self.wait_title(window, str(len(presses))))


if __name__ == "__main__":
    unittest.main()
