"""The one way the end-to-end tests drive the program on a desktop, the same on Xvfb, Wine, sway,
labwc, weston, KWin and GNOME.

A desktop's test class derives from DesktopTestCase and says how its desktop does these things:

    open_app(settings=None) -> App
        installs the program with that settings file, starts it, answers whatever the desktop
        asks at a start, waits for its window and puts the pointer on the click target;
    hot_key(action) -> float
        presses the key of "start" or "stop" (Ctrl+F11, Ctrl+F12) the way a user's key reaches
        the program on this desktop; returns the monotonic time just before;
    hold_hot_key(seconds) -> (float, float)
        holds the start key down for that long; returns the times of the press and the release;
    title(app) -> str or None
        the window's title as the desktop shows it (of an App, or of the desktop's handle of a
        window);
    send_marker(button)
        the test's own click of that button (X11's number) where the pointer stands, through the
        same way the program's clicks take to the target;
    close_app(app) -> int
        closes the window as its close button does and returns the program's exit status;
    KEY_LATENCY
        how long a key may take to reach the program here on a loaded machine, in seconds.

and gets from it the steps every desktop shares: wait_title, marker_after, run_for,
check_counted_run. A test of a new option written against these runs on every desktop whose
class it is mixed into (see CountedRunTests)."""

import time
import unittest

from harness import BOX_TITLE, DESIGN_TITLE, median_interval, stored, wait_until

__all__ = ["App", "BOX_TITLE", "CountedRunTests", "DESIGN_TITLE", "DesktopTestCase",
           "EVDEV_BUTTONS", "MARKER", "MARKER_EVDEV", "XTestKeys"]

# The evdev codes of the buttons by X11's numbers, for the desktops whose helpers click by code.
EVDEV_BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
# The middle button: the test's own click, never the program's (X11's number, and evdev's code).
MARKER = 2
MARKER_EVDEV = EVDEV_BUTTONS[MARKER]


class App:
    """A started program: its installed copy, its process and the desktop's handle of its
    window (whatever `title` and `close_app` take on that desktop)."""

    def __init__(self, installed, process, window=None):
        self.installed, self.process, self.window = installed, process, window

    @property
    def pid(self):
        return self.process.pid


class DesktopTestCase(unittest.TestCase):
    KEY_LATENCY = 0.1

    # What each desktop says for itself; see the module's text.
    def open_app(self, settings=None):
        raise NotImplementedError

    def hot_key(self, action):
        raise NotImplementedError

    def hold_hot_key(self, seconds):
        raise NotImplementedError

    def title(self, app):
        raise NotImplementedError

    def send_marker(self, button):
        raise unittest.SkipTest("this desktop lets no program click")

    def close_app(self, app):
        raise NotImplementedError

    def screen(self):
        """What is on the screen, for a failure's message."""
        return ""

    # What every desktop shares.
    def wait_title(self, app, expected, timeout=5):
        """Whether the title reads `expected` within `timeout` seconds."""
        return wait_until(lambda: self.title(app) == expected, timeout, interval=0.1)

    def marker_after(self, earliest, button=MARKER):
        """The test's own click, sent no sooner than `earliest` (monotonic): every click of the
        program's that was to come before then has come once the target logged it, however slow
        the machine. Returns the time the target got it. A run of middle clicks takes another
        button for its marker."""
        time.sleep(max(0.0, earliest - time.monotonic()))
        before = len(self.target.presses(button))
        self.send_marker(button)
        self.assertTrue(wait_until(lambda: len(self.target.presses(button)) > before, 20),
                        f"marker not seen: {self.screen()}")
        return self.target.presses(button)[before]

    def run_for(self, seconds):
        """The start key, `seconds` of clicking, the stop key, and the marker once the stop key
        has long arrived: every click of the run, the pending one included, has come when it
        returns. Returns the times just before the two keys."""
        started = self.hot_key("start")
        time.sleep(seconds)
        stopped = self.hot_key("stop")
        self.marker_after(stopped + self.KEY_LATENCY + 0.5)
        return started, stopped

    # A sequence of a key step and a click step with a wait of its own, three times over: what
    # every desktop that presses keys must run as written.
    KEY_AND_CLICK_SEQUENCE = ("[Sequence]\nRepeat=3\nStep1=Key=E\nStep2=Clicks=2;Wait=300\n")

    def check_key_and_click_sequence(self, key_code):
        """Once KEY_AND_CLICK_SEQUENCE's run has ended by itself (the title reads 9): after the
        marker, the target got the key and two clicks three times in that order, each click with
        its release, and the click step's wait before the next pass's key."""
        self.marker_after(time.monotonic() + 0.5)
        merged = sorted([(k[2], "key") for k in self.target.key_events(key_code)
                         if k[0] == "keydown"] + [(t, "click") for t in self.target.presses()])
        self.assertEqual([name for _, name in merged], ["key", "click", "click"] * 3)
        self.assertEqual(len(self.target.releases()), 6)
        for last_click, next_key in ((merged[2][0], merged[3][0]), (merged[5][0], merged[6][0])):
            self.assertTrue(0.2 <= next_key - last_click <= 1.5, next_key - last_click)

    def check_counted_run(self, app, rate, seconds, button=1):
        """A run of `seconds` at `rate` from the keys: the clicks come at the rate, each press
        with its release and of that button only, none later than the pending tick after the
        stop key has arrived, and the title counts exactly what the target received. Returns the
        start key's time and the presses."""
        started, stopped = self.run_for(seconds)
        presses = self.target.presses(button)
        period = 1.0 / rate
        self.assertGreaterEqual(len(presses), int(seconds * rate * 0.5), len(presses))
        self.assertTrue(0.15 <= presses[0] - started <= 0.2 + self.KEY_LATENCY + 0.35,
                        presses[0] - started)
        self.assertAlmostEqual(median_interval(presses), period, delta=period * 0.5)
        self.assertEqual(len(self.target.releases(button)), len(presses))
        self.assertEqual([e for e in self.target.other_buttons() if e[1] not in (button, MARKER)],
                         [])
        self.assertLess(presses[-1], stopped + self.KEY_LATENCY + period + 0.3)
        self.assertTrue(self.wait_title(app, str(len(presses))), (self.title(app), len(presses)))
        return started, presses

    def check_run_at_point(self, app, point, clicks, standing=(700, 450)):
        """A run from the start key that clicks `point` `clicks` times and ends by itself, the
        pointer standing elsewhere: each press lands on the point with its release, none comes
        after the last before the test's marker, the title counts them and the pointer stands
        where it stood. The target's places hold this run's alone."""
        self.desktop.move_pointer(*standing)
        self.hot_key("start")
        self.assertTrue(self.wait_title(app, str(clicks), 20), self.title(app))
        self.marker_after(time.monotonic() + 0.6)
        places = [(px, py) for kind, button, px, py, _ in self.target.places
                  if kind == "press" and button == 1]
        self.assertEqual(places, [tuple(point)] * clicks)
        self.assertEqual(len(self.target.releases()), clicks)
        self.assertEqual(self.desktop.pointer(), tuple(standing))
        self.assertEqual(self.title(app), str(clicks))


class XTestKeys:
    """The keys and the marker of an X server, through its XTest extension (xdotool), for the
    desktops on Xvfb; the class has a Desktop as `desktop`."""

    HOT_KEYS = {"start": "ctrl+F11", "stop": "ctrl+F12"}

    def hot_key(self, action):
        return self.desktop.key(self.HOT_KEYS[action])

    def hold_hot_key(self, seconds):
        down = time.monotonic()
        self.desktop.xdotool("keydown", "ctrl+F11")
        time.sleep(seconds)
        up = time.monotonic()
        self.desktop.xdotool("keyup", "F11", "ctrl")
        return down, up

    def send_marker(self, button):
        self.desktop.xdotool("click", str(button))


class CountedRunTests:
    """Tests written once for every desktop: mixed into a desktop's DesktopTestCase, they run
    there with its own ways."""

    NAME = "?"

    def test_runs_at_rates_100_and_10_keep_their_period_end_at_the_stop_key_and_are_counted(self):
        for rate in (100, 10):
            with self.subTest(rate=rate):
                with self.target.lock:
                    self.target.events.clear()
                app = self.open_app(stored(str(rate)))
                started, presses = self.check_counted_run(app, rate, 1.0)
                print(f"{self.NAME} rate {rate}: {len(presses)} clicks, first after "
                      f"{presses[0] - started:.3f} s, median period "
                      f"{median_interval(presses) * 1000:.2f} ms")
                self.assertEqual(self.close_app(app), 0)

    def test_a_right_double_click_run_stops_by_itself_after_n(self):
        app = self.open_app(stored("20") + "[Options]\nButton=Right\nDoubleClick=1\nStopAfter=6\n")
        started = self.hot_key("start")
        self.assertTrue(self.wait_title(app, "6", timeout=10), self.title(app))
        self.marker_after(time.monotonic() + 0.5)
        presses = self.target.presses(3)
        self.assertEqual(len(presses), 6)
        self.assertEqual(len(self.target.releases(3)), 6)
        self.assertEqual(self.target.presses(1), [])
        # Two clicks a tick, 50 ms apart: three ticks.
        self.assertLess(presses[-1] - started, 0.2 + self.KEY_LATENCY + 0.35 + 3 * 0.05 + 0.5)
