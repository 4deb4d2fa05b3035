"""End-to-end tests under Wine of what a click is and where it goes: Tapmint.exe with a list of
points, a keyboard key instead of the button, the mouse's side buttons as its keys, the stop
when the user moves the pointer and a click sequence, set in Tapmint.INI or in the sequence
editor, each with real input through the X server."""

import time
import unittest

from desktops import MARKER
from harness import WineClickTarget, check_disc, wait_until
from test_wine import MENU_CLASS, WineTest
from test_wine_options import OPTIONS_BOX_CLASS, with_options

LEFT, RIGHT = 1, 3
VK_E, VK_X = 0x45, 0x58
SHIFT, CONTROL = 0x1, 0x4
SEQUENCE_TITLE, STEP_TITLE = "点击序列", "序列步骤"


class WineClicksTest(WineTest):
    def pointer(self):
        return tuple(int(part.split(":")[1]) for part in
                     self.desktop.xdotool("getmouselocation").split()[:2])

    def box_titled(self, title, present=True):
        """The box of that title once it is open (or, with `present` false, once it is gone)."""
        def found():
            boxes = [w for w in self.windows(OPTIONS_BOX_CLASS) if w["text"] == title]
            return boxes[0] if boxes else None
        if present:
            box = wait_until(found, 15, interval=0.2)
            self.assertIsNotNone(box, f"no box {title}")
            return box
        self.assertTrue(wait_until(lambda: found() is None, 15, interval=0.2), f"{title} stays")
        return None

    def open_sequence_editor(self):
        # The menu's last entry.
        self.open_menu()
        self.desktop.key("Up", "Return")
        return self.box_titled(SEQUENCE_TITLE)

    def type_into(self, *keys, text):
        """The keys that reach a field, then `text` in place of what it held."""
        self.desktop.key(*keys, "ctrl+a")
        self.desktop.xdotool("type", text)

    def test_points_are_clicked_in_turn_and_each_run_starts_at_the_first(self):
        second = WineClickTarget(self.desktop, 1000, 50, 200, 200)
        self.addCleanup(second.process.kill)
        first_point, second_point = self.target.centre, second.centre
        self.desktop.move_pointer(700, 450)
        _, process, window = self.start(with_options(
            f"Point={first_point[0]},{first_point[1]};{second_point[0]},{second_point[1]}",
            rate=20))
        seen = 0
        for run in range(2):
            with self.subTest(run=run + 1):
                self.desktop.key("ctrl+F11")
                self.assertTrue(wait_until(lambda: len(second.presses()) >= 4 + 4 * run, 15),
                                "no clicks")
                stopped = self.desktop.key("ctrl+F12")
                self.marker_after(stopped + 0.6)
                order = [name for _, name in sorted(
                    [(t, "first") for t in self.target.presses(LEFT)] +
                    [(t, "second") for t in second.presses(LEFT)])]
                this_run = order[seen:]
                self.assertEqual(this_run, (["first", "second"] * len(this_run))[:len(this_run)],
                                 order)
                seen = len(order)
                self.assertTrue(self.wait_title(window, str(seen)), self.title(window))
                self.assertEqual(self.pointer(), (700, 450))
        self.close_main(process, window)

    def test_a_key_reaches_the_focused_window_alone_and_leaves_no_modifier_down(self):
        _, process, window = self.start(with_options("Key=E", rate=20))
        # Keys go to the window that has the focus, and Wine delivers the hot keys meanwhile: the
        # target takes the focus at a middle click.
        self.marker_after(0)
        self.desktop.xdotool("keydown", "ctrl+F11")
        self.desktop.xdotool("keyup", "F11")
        time.sleep(0.3)
        self.desktop.xdotool("keyup", "ctrl")
        self.assertTrue(wait_until(lambda: len(self.target.key_events(VK_E)) >= 10, 15),
                        "no keys")
        stopped = self.desktop.key("ctrl+F12")
        time.sleep(max(0.0, stopped + 0.6 - time.monotonic()))
        self.desktop.xdotool("key", "x")
        self.assertTrue(wait_until(lambda: self.target.key_events(VK_X), 15), "marker unseen")
        marker = self.target.key_events(VK_X)[0]
        downs = [k for k in self.target.key_events(VK_E) if k[0] == "keydown"]
        ups = [k for k in self.target.key_events(VK_E) if k[0] == "keyup"]
        self.assertEqual(len(downs), len(ups))
        # Never combined with the start key's Ctrl, and nothing of Tapmint's left down.
        self.assertEqual([k for k in downs if k[3] & (SHIFT | CONTROL)], [])
        self.assertEqual(marker[3] & (SHIFT | CONTROL), 0, marker)
        self.assertEqual([k for k in downs if k[2] > marker[2]], [])
        self.assertTrue(self.wait_title(window, str(len(downs))), self.title(window))
        self.assertEqual(self.target.presses(LEFT), [])
        self.close_main(process, window)

    def test_the_side_buttons_start_and_stop_a_run_and_reach_no_program(self):
        _, process, window = self.start(with_options("StartKey=Mouse4", "StopKey=Mouse5",
                                                     rate=20))
        self.assertEqual(self.windows("#32770"), [])  # no "failed!" box
        self.desktop.xdotool("click", "8")
        self.assertTrue(wait_until(lambda: len(self.target.presses(LEFT)) >= 5, 15), "no clicks")
        stopped = time.monotonic()
        self.desktop.xdotool("click", "9")
        marker = self.marker_after(stopped + 0.6)
        presses = [t for t in self.target.presses(LEFT) if t < marker]
        self.assertLessEqual(len([t for t in presses if t > stopped + 0.15]), 1)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))
        # The target saw the run's clicks and the marker, never a side button.
        self.assertEqual({event[1] for event in self.target.other_buttons()}, {MARKER})
        self.close_main(process, window)

    def test_moving_the_pointer_that_far_stops_the_run(self):
        _, process, window = self.start(with_options("StopOnMove=50", rate=20))
        x, y = self.target.centre
        self.desktop.key("ctrl+F11")
        self.assertTrue(wait_until(lambda: len(self.target.presses(LEFT)) >= 5, 15), "no clicks")
        self.desktop.move_pointer(x + 20, y)
        count = len(self.target.presses(LEFT))
        self.assertTrue(wait_until(lambda: len(self.target.presses(LEFT)) >= count + 5, 15),
                        "stopped by a small move")
        moved = time.monotonic()
        self.desktop.move_pointer(x + 80, y)
        marker = self.marker_after(moved + 0.8)
        presses = self.target.presses(LEFT)
        self.assertEqual([t for t in presses if moved + 0.3 < t < marker], [])
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))
        self.close_main(process, window)

    def test_a_sequence_runs_its_steps_in_turn_with_their_waits_and_repeats(self):
        second = WineClickTarget(self.desktop, 1000, 50, 200, 200)
        self.addCleanup(second.process.kill)
        (x1, y1), (x2, y2) = self.target.centre, second.centre
        settings = with_options(rate=20) + (
            "[Sequence]\r\nRepeat=2\r\n"
            f"Step1=Point={x1},{y1};Clicks=3\r\n"
            f"Step2=Point={x2},{y2};Button=Right;Clicks=2;Wait=600\r\n"
            "Step4=Key=E\r\n")
        _, process, window = self.start(settings)
        # Wine delivers the hot keys while one of its windows has the focus: the target takes it at
        # a middle click.
        self.desktop.move_pointer(700, 450)
        self.marker_after(0)
        started = self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_title(window, "12", 20), self.title(window))
        self.marker_after(time.monotonic() + 0.6)
        # A click activates the Wine window it lands on: the key goes to whichever target had it.
        keys = [(t, "E") for kind, _, t, _ in
                self.target.key_events(VK_E) + second.key_events(VK_E) if kind == "keydown"]
        merged = sorted([(t, "first") for t in self.target.presses(LEFT)] +
                        [(t, "second") for t in second.presses(RIGHT)] + keys)
        order = [name for _, name in merged]
        self.assertEqual(order, ["first"] * 3 + ["second"] * 2 + ["E"] +
                         ["first"] * 3 + ["second"] * 2 + ["E"])
        self.assertEqual(second.presses(LEFT), [])
        self.assertEqual(len(second.releases(RIGHT)), 4)
        times = [t for t, _ in merged]
        self.assertTrue(0.15 <= times[0] - started <= 1.5, times[0] - started)
        self.assertAlmostEqual(times[5] - times[4], 0.6, delta=0.25)
        self.assertAlmostEqual(times[11] - times[10], 0.6, delta=0.25)
        self.assertEqual(self.pointer(), (700, 450))
        self.close_main(process, window)

    def test_a_radius_spreads_the_clicks_over_a_disc_around_the_point(self):
        x, y = self.target.centre
        with self.target.lock:
            del self.target.places[:]
        self.desktop.move_pointer(700, 450)
        _, process, window = self.start(
            with_options(f"Point={x},{y}", "Radius=30", "StopAfter=200", rate=100))
        self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_title(window, "200", 30), self.title(window))
        self.marker_after(time.monotonic() + 0.3)
        check_disc(self, self.target, (x, y), 30, 200)
        self.assertEqual(self.pointer(), (700, 450))
        self.close_main(process, window)

    def test_the_sequence_editor_keeps_a_step_and_its_repeats_on_ok_and_nothing_on_escape(self):
        x, y = self.target.centre
        app, process, window = self.start(with_options(rate=20))
        # By keyboard alone: Add, the fixed point's radio button and its two fields, the clicks,
        # OK; then the repeat count and OK.
        self.open_sequence_editor()
        self.desktop.key("alt+a")
        self.box_titled(STEP_TITLE)
        self.type_into("alt+f", "Tab", text=str(x))
        self.type_into("Tab", text=str(y))
        self.type_into("alt+c", text="3")
        self.desktop.key("Return")
        self.box_titled(STEP_TITLE, present=False)
        self.type_into("alt+r", text="2")
        self.desktop.key("Return")
        expected = f"[Sequence]\r\nRepeat=2\r\nStep1=Point={x},{y};Clicks=3\r\n".encode()
        self.assertTrue(wait_until(lambda: expected in (app.settings() or b""), 10),
                        app.settings())
        self.box_titled(SEQUENCE_TITLE, present=False)

        # Escape drops whatever the editor changed: here the step, removed, and the repeat count.
        stored_before = app.settings()
        self.open_sequence_editor()
        self.desktop.key("Delete")
        self.type_into("alt+r", text="5")
        self.desktop.key("Escape")
        self.box_titled(SEQUENCE_TITLE, present=False)
        # The menu opens once the window is done with the editor, and so with any write of it.
        self.open_menu()
        self.desktop.key("Escape")
        self.assertTrue(wait_until(lambda: not self.windows(MENU_CLASS), 10, interval=0.2))
        self.assertEqual(app.settings(), stored_before)

        # The sequence that OK kept: three clicks at the point, twice, and the run ends by itself.
        # The target takes the focus, for Wine to deliver the start key, at the marker's click.
        self.desktop.move_pointer(700, 450)
        self.marker_after(0)
        self.check_run_at_point(window, (x, y), 6)
        self.close_main(process, window)


if __name__ == "__main__":
    unittest.main()
