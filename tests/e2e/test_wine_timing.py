"""End-to-end tests under Wine of how a run starts, stops and keeps time: Tapmint.exe with its
[Options] in Tapmint.INI, real key presses through the X server, and a Wine target that logs every
press and release with its time."""

import time
import unittest

from harness import check_schedule, wait_until
from test_wine import WineTest
from test_wine_options import with_options

LEFT = 1


class WineTimingTest(WineTest):
    def test_an_interval_keeps_its_schedule_and_the_stop_key_ends_it_at_once(self):
        for interval, seconds in [(1, 1.5), (5, 1.5), (2000, 2.6)]:
            with self.subTest(interval=interval):
                self.target.events.clear()
                _, process, window = self.start(with_options(f"Interval={interval}"))
                try:
                    started = self.desktop.key("ctrl+F11")
                    time.sleep(seconds)
                    stopped = self.desktop.key("ctrl+F12")
                    marker = self.marker_after(stopped + interval / 1000 + 0.5)
                    presses = [t for t in self.target.presses(LEFT) if t < marker]
                    self.assertEqual([t for t in presses if t > stopped + 0.1], [])
                    self.assertEqual(len(self.target.releases(LEFT)), len(presses))
                    self.assertTrue(self.wait_title(window, str(len(presses)), timeout=10))
                    check_schedule(self, presses, interval, started, stopped)
                finally:
                    self.close_main(process, window)

    def test_press_time_and_a_long_press_let_go_by_the_stop_key_and_the_close(self):
        _, process, window = self.start(with_options("PressTime=60", "Interval=300"))
        self.desktop.key("ctrl+F11")
        time.sleep(1.5)
        stopped = self.desktop.key("ctrl+F12")
        self.marker_after(stopped + 0.8)
        presses, releases = self.target.presses(LEFT), self.target.releases(LEFT)
        self.assertGreaterEqual(len(presses), 3)
        self.assertEqual(len(presses), len(releases))
        held = [release - press for press, release in zip(presses, releases)]
        print("held (ms):", [round(h * 1000, 1) for h in held])
        for h in held:
            self.assertTrue(0.055 <= h <= 0.5, held)
        self.close_main(process, window)

        for how in ("stop key", "close"):
            with self.subTest(how=how):
                self.target.events.clear()
                _, process, window = self.start(with_options("PressTime=5000", "Interval=10000"))
                self.desktop.key("ctrl+F11")
                self.assertTrue(wait_until(lambda: self.target.presses(LEFT), 10), "no press")
                pressed = self.target.presses(LEFT)[0]
                if how == "stop key":
                    self.desktop.key("ctrl+F12")
                else:
                    self.close_main(process, window)
                self.assertTrue(wait_until(lambda: self.target.releases(LEFT), 10),
                                "never released")
                self.assertLess(self.target.releases(LEFT)[0] - pressed, 4.0)
                if how == "stop key":
                    self.close_main(process, window)

    def test_one_key_toggles_and_a_held_key_clicks_until_let_go(self):
        _, process, window = self.start(with_options("StartKey=Ctrl+F11", "StopKey=Ctrl+F11",
                                                     rate=20))
        self.desktop.key("ctrl+F11")
        self.assertTrue(wait_until(lambda: len(self.target.presses(LEFT)) >= 5, 10))
        stopped = self.desktop.key("ctrl+F11")
        marker = self.marker_after(stopped + 0.6)
        presses = [t for t in self.target.presses(LEFT) if t < marker]
        self.assertLessEqual(len([t for t in presses if t > stopped]), 1)
        self.assertTrue(self.wait_title(window, str(len(presses))))
        self.close_main(process, window)

        self.target.events.clear()
        _, process, window = self.start(with_options("HoldToClick=1", rate=20))
        down = time.monotonic()
        self.desktop.xdotool("keydown", "ctrl+F11")
        time.sleep(2.0)
        self.desktop.xdotool("keyup", "F11", "ctrl")
        up = time.monotonic()
        marker = self.marker_after(up + 0.6)
        presses = [t for t in self.target.presses(LEFT) if t < marker]
        print(f"held 2 s at rate 20: {len(presses)} clicks")
        self.assertGreater(len(presses), 20)
        self.assertGreater(presses[-1], down + 1.7)
        self.assertLessEqual(len([t for t in presses if t > up + 0.06]), 1)
        self.assertEqual(len(self.target.releases(LEFT)), len(presses))
        self.close_main(process, window)

    def test_a_start_delay_and_a_stop_after_a_time(self):
        _, process, window = self.start(with_options("StartDelay=1500", "StopAfterSeconds=3",
                                                     "Interval=250"))
        started = self.desktop.key("ctrl+F11")
        marker = self.marker_after(started + 4.5)
        presses = [t for t in self.target.presses(LEFT) if t < marker]
        self.assertTrue(1.3 <= presses[0] - started <= 2.5, presses[0] - started)
        # Clicks at 1.5, 1.75 ... 2.75 s, none from 3 s on.
        self.assertLess(presses[-1] - started, 3.2)
        self.assertIn(len(presses), (5, 6, 7))
        self.assertTrue(self.wait_title(window, str(len(presses))))
        self.close_main(process, window)


if __name__ == "__main__":
    unittest.main()
