"""End-to-end tests of what a click is and where it goes on X11: the real tapmint under Xvfb with
a list of points, a keyboard key instead of the button, the mouse's side buttons as its keys, the
stop when the user moves the pointer and a sequence of steps made in its editor, each through its
settings file and real input."""

import time
import unittest

from harness import ClickTarget, check_disc, wait_until
from test_options import with_options
from test_timing import MarkedRunTest

KEYSYM_E = 0x65
KEYSYM_A = 0x61
KEYSYM_X = 0x78
KEYSYM_SHIFT_L = 0xffe1
RIGHT = 3
SHIFT_MASK = 0x1
CONTROL_MASK = 0x4
SEQUENCE_EDITOR = "^点击序列$"
STEP_BOX = "^序列步骤$"


class ClicksTest(MarkedRunTest):
    def pointer(self):
        return self.desktop.pointer()

    def marker_key(self, earliest):
        """The test's own x typed into the focused target no sooner than `earliest`: every key of
        Tapmint's that was to come before then has come once it is logged. Returns its press as
        (kind, keysym, time, modifier state)."""
        time.sleep(max(0.0, earliest - time.monotonic()))
        self.desktop.xdotool("key", "x")
        self.assertTrue(wait_until(lambda: self.target.key_events(KEYSYM_X), 20), "marker unseen")
        return self.target.key_events(KEYSYM_X)[0]

    def test_points_are_clicked_in_turn_and_each_run_starts_at_the_first(self):
        # Clear of Tapmint's window, which opens at the top left.
        second = ClickTarget(self.desktop, 1000, 50, 200, 200)
        self.addCleanup(second.process.kill)
        first_point, second_point = self.target.centre, second.centre
        self.desktop.move_pointer(700, 450)
        points = f"{first_point[0]},{first_point[1]};{second_point[0]},{second_point[1]}"
        _, process, window = self.start_case(with_options(20, Point=points))
        for run in range(2):
            with self.subTest(run=run + 1):
                self.desktop.key("ctrl+F11")
                self.assertTrue(
                    wait_until(lambda: len(second.presses()) >= 4 + 4 * run, 10), "no clicks")
                stopped = self.desktop.key("ctrl+F12")
                self.marker_after(stopped + 0.6)
                merged = sorted([(t, "first") for t in self.target.presses()] +
                                [(t, "second") for t in second.presses()])
                order = [name for _, name in merged]
                runs = order if run == 0 else order[order_of_first_run:]
                # In turn, from the first point, whatever the previous run ended on.
                self.assertEqual(runs, (["first", "second"] * len(runs))[:len(runs)], order)
                order_of_first_run = len(order)
                self.assertTrue(self.wait_title(window, str(len(order))), self.title(window))
                # The user's pointer is where it was.
                self.assertEqual(self.pointer(), (700, 450))

    def test_a_key_reaches_the_focused_program_alone_and_leaves_no_modifier_down(self):
        cases = [
            # Key, the key's keysym, the modifiers it goes with, a modifier the user holds
            ("E", KEYSYM_E, 0, None),
            ("Shift+A", KEYSYM_A, SHIFT_MASK, None),
            ("Shift+A", KEYSYM_A, SHIFT_MASK, "shift"),
        ]
        for key, keysym, modifiers, held in cases:
            with self.subTest(key=key, held=held):
                self.end_case()
                with self.target.lock:
                    self.target.keys.clear()
                options = dict(Key=key, StopAfter=30) if held else dict(Key=key)
                _, process, window = self.start_case(with_options(20, **options))
                self.desktop.focus(self.desktop.windows("^click target$")[0])
                # The start key's Ctrl may still be down as the first press comes.
                self.desktop.xdotool("keydown", "ctrl+F11")
                self.desktop.xdotool("keyup", "F11")
                time.sleep(0.3)
                self.desktop.xdotool("keyup", "ctrl")
                self.assertTrue(
                    wait_until(lambda: len(self.target.key_events(keysym)) >= 6, 10), "no keys")
                if held:
                    # The user's own Shift, held down during the run, which Tapmint's presses of
                    # Shift+A must leave down. The stop key would not match with it held: the
                    # run ends by its limit.
                    self.desktop.xdotool("keydown", held)
                    self.assertTrue(wait_until(lambda: self.title(window) == "30", 10),
                                    self.title(window))
                    stopped = time.monotonic()
                else:
                    stopped = self.desktop.key("ctrl+F12")
                marker = self.marker_key(stopped + 0.6)
                downs = [k for k in self.target.key_events(keysym) if k[0] == "keydown"]
                ups = [k for k in self.target.key_events(keysym) if k[0] == "keyup"]
                self.assertEqual(len(downs), len(ups))
                # Each press as the key asked for: never with the start key's Ctrl.
                for _, _, _, state in downs:
                    self.assertEqual(state & (SHIFT_MASK | CONTROL_MASK), modifiers, downs)
                if held:
                    # Shift went down once for Tapmint's presses before the user's, and came up
                    # once after them; never while the user held it.
                    shifts = self.target.key_events(KEYSYM_SHIFT_L)
                    user_down = [k for k in shifts if k[0] == "keydown"][-1][2]
                    self.assertEqual([k for k in shifts if k[0] == "keyup" and k[2] > user_down],
                                     [], shifts)
                self.assertTrue(self.wait_title(window, str(len(downs))), self.title(window))
                # No modifier of Tapmint's is left down; the user's own Shift still is.
                self.assertEqual(marker[3] & (SHIFT_MASK | CONTROL_MASK),
                                 SHIFT_MASK if held else 0, marker)
                if held:
                    self.desktop.xdotool("keyup", held)
                self.assertEqual(self.target.other_buttons(), [])
                self.assertEqual(self.target.presses(), [])

    def test_the_side_buttons_start_and_stop_a_run_and_reach_no_program(self):
        _, process, window = self.start_case(
            with_options(20, StartKey="Mouse4", StopKey="Mouse5"))
        self.assertEqual(self.desktop.windows("^Pallimor", pid=process.pid), [window])  # no box
        self.desktop.xdotool("click", "8")
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= 5, 10), "no clicks")
        stopped = time.monotonic()
        self.desktop.xdotool("click", "9")
        marker = self.marker_after(stopped + 0.6)
        presses = self.target.presses()
        self.assertLessEqual(len([t for t in presses if stopped + 0.1 < t < marker]), 1)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))
        # The target saw the run's clicks and the marker, never the side buttons.
        self.assertEqual({event[1] for event in self.target.other_buttons()}, {2})

        # Held to click: a side button down clicks until it is let go.
        self.end_case()
        _, process, window = self.start_case(with_options(20, StartKey="Mouse4", HoldToClick=1))
        down = time.monotonic()
        self.desktop.xdotool("mousedown", "8")
        time.sleep(1.5)
        self.desktop.xdotool("mouseup", "8")
        up = time.monotonic()
        marker = self.marker_after(up + 0.6)
        presses = self.target.presses()
        self.assertGreater(len(presses), 15)
        self.assertGreater(presses[-1], down + 1.2)  # on through the hold
        self.assertLessEqual(len([t for t in presses if up + 0.1 < t < marker]), 1)
        self.assert_all_released()
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))
        # The press went to Tapmint alone; its release, once the clicks needed the pointer, goes
        # where the pointer is.
        self.assertEqual([e for e in self.target.other_buttons() if e[0] == "press" and e[1] == 8],
                         [])

    def test_moving_the_pointer_that_far_stops_the_run(self):
        _, process, window = self.start_case(with_options(20, StopOnMove=50))
        x, y = self.target.centre
        self.desktop.key("ctrl+F11")
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= 5, 10), "no clicks")
        # A small move goes on clicking.
        self.desktop.move_pointer(x + 20, y)
        count = len(self.target.presses())
        self.assertTrue(wait_until(lambda: len(self.target.presses()) >= count + 5, 10),
                        "stopped by a small move")
        moved = time.monotonic()
        self.desktop.move_pointer(x + 80, y)
        marker = self.marker_after(moved + 0.8)
        presses = self.target.presses()
        # Stopped within a tick or two of the move: no click in the half second before the marker.
        self.assertEqual([t for t in presses if moved + 0.3 < t < marker], [])
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))

    def test_a_sequence_runs_its_steps_in_turn_with_their_waits_and_repeats(self):
        second = ClickTarget(self.desktop, 1000, 50, 200, 200)
        self.addCleanup(second.process.kill)
        (x1, y1), (x2, y2) = self.target.centre, second.centre
        with self.target.lock:
            self.target.keys.clear()
        settings = with_options(20) + (
            "[Sequence]\nRepeat=2\n"
            f"Step1=Point={x1},{y1};Clicks=3\n"
            f"Step2=Point={x2},{y2};Button=Right;Clicks=2;Wait=600\n"
            "Step4=Key=E\n")
        _, process, window = self.start_case(settings)
        self.desktop.focus(self.desktop.windows("^click target$")[0])
        self.desktop.move_pointer(700, 450)
        started = self.desktop.key("ctrl+F11")
        # Two passes of 3 + 2 + 1 clicks, and then the run ends by itself.
        self.assertTrue(self.wait_title(window, "12", 20), self.title(window))
        self.marker_after(time.monotonic() + 0.6)
        keys = [(t, "E") for kind, _, t, _ in
                self.target.key_events(KEYSYM_E) + second.key_events(KEYSYM_E) if kind == "keydown"]
        merged = sorted([(t, "first") for t in self.target.presses()] +
                        [(t, "second") for t in second.presses(RIGHT)] + keys)
        order = [name for _, name in merged]
        self.assertEqual(order, ["first"] * 3 + ["second"] * 2 + ["E"] +
                         ["first"] * 3 + ["second"] * 2 + ["E"])
        self.assertEqual(second.presses(), [])
        self.assertEqual(len(second.releases(RIGHT)), 4)
        times = [t for t, _ in merged]
        # The first click 200 ms after the key; within a step, the slider's 50 ms; after the
        # second step, its own 600 ms.
        self.assertTrue(0.15 <= times[0] - started <= 1.0, times[0] - started)
        self.assertAlmostEqual(times[1] - times[0], 0.05, delta=0.04)
        self.assertAlmostEqual(times[5] - times[4], 0.6, delta=0.2)
        self.assertAlmostEqual(times[11] - times[10], 0.6, delta=0.2)
        # The user's pointer is where it was.
        self.assertEqual(self.pointer(), (700, 450))

    def test_a_radius_spreads_the_clicks_over_a_disc_around_the_point(self):
        x, y = self.target.centre
        with self.target.lock:
            self.target.places.clear()
        self.desktop.move_pointer(700, 450)
        _, process, window = self.start_case(
            with_options(100, Point=f"{x},{y}", Radius=30, StopAfter=200))
        self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_title(window, "200", 20), self.title(window))
        self.marker_after(time.monotonic() + 0.3)
        check_disc(self, self.target, (x, y), 30, 200)
        self.assertEqual(self.pointer(), (700, 450))

    def open_sequence_editor(self, process, window):
        """The menu's last entry, by keyboard; returns the editor, focused."""
        self.desktop.focus(window)
        self.desktop.key("Menu")
        time.sleep(0.5)
        self.desktop.key("Up", "Return")
        editor = self.desktop.wait_window(SEQUENCE_EDITOR, pid=process.pid)
        self.desktop.focus(editor)
        return editor

    def add_step(self, process, editor, point, clicks):
        """A step at `point` with that many clicks, through the editor's access keys; the focus is
        back in the editor when it returns."""
        self.desktop.key("alt+a")
        box = self.desktop.wait_window(STEP_BOX, pid=process.pid)
        self.desktop.focus(box)
        # The fixed point's X and Y follow its choice; Tab selects a box's number to type over.
        self.desktop.key("alt+f", "Tab")
        self.desktop.xdotool("type", str(point[0]))
        self.desktop.key("Tab")
        self.desktop.xdotool("type", str(point[1]))
        self.desktop.key("alt+c", "ctrl+a")
        self.desktop.xdotool("type", str(clicks))
        # Enter in a box of numbers is OK.
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: not self.desktop.windows(STEP_BOX, pid=process.pid), 10),
                        "the step box stayed open")
        self.desktop.focus(editor)

    def set_repeat(self, count):
        self.desktop.key("alt+r", "ctrl+a")
        self.desktop.xdotool("type", str(count))

    def test_a_sequence_made_in_the_editor_is_stored_and_runs_and_escape_keeps_nothing(self):
        x, y = self.target.centre
        with self.target.lock:
            self.target.places.clear()
        settings = with_options(20)
        app, process, window = self.start_case(settings)

        # A step and a repeat count, then Escape: none of it is kept.
        editor = self.open_sequence_editor(process, window)
        self.add_step(process, editor, (x, y), 3)
        self.set_repeat(5)
        self.desktop.key("Escape")
        # The menu opens again only once the editor's end has been handled, a write included.
        editor = self.open_sequence_editor(process, window)
        self.assertEqual(app.settings(), settings.encode())

        # The step anew, Repeat 2, and Enter in the repeat count for OK. The file holds this one
        # step alone: the cancelled one went with its editor.
        self.add_step(process, editor, (x, y), 3)
        self.set_repeat(2)
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: b"[Sequence]" in app.settings(), 10), app.settings())
        self.assertEqual(app.settings().decode(),
                         settings + f"[Sequence]\nRepeat=2\nStep1=Point={x},{y};Clicks=3\n")
        self.assertEqual(self.desktop.windows(SEQUENCE_EDITOR, pid=process.pid), [])

        # Two passes of 3 clicks at the point, wherever the pointer stands, and the run ends by
        # itself.
        self.check_run_at_point(window, (x, y), 6)


if __name__ == "__main__":
    unittest.main()
