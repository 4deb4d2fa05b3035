"""End-to-end tests of the click options on X11: the real tapmint under Xvfb, its [Options] set in
the settings file or chosen in its context menu by keyboard, and the clicks that a target window
receives."""

import time
import unittest

from harness import check_spread, intervals, stored, wait_until
from test_linux import TapmintTest

LEFT, MIDDLE, RIGHT = 1, 2, 3


def with_options(rate, **options):
    return stored(rate) + "[Options]\n" + "".join(f"{key}={value}\n" for key, value in options.items())


class OptionsTest(TapmintTest):
    def presses_of(self, button):
        return self.target.presses(button)

    def test_button_double_click_and_stop_after_reach_the_target_as_asked(self):
        cases = [
            # options, button, presses at the target, the title
            (dict(Button="Right", StopAfter=6), RIGHT, 6, "6"),
            (dict(Button="Middle", DoubleClick=1, StopAfter=7), MIDDLE, 7, "7"),
            (dict(DoubleClick=1, StopAfter=10), LEFT, 10, "10"),
        ]
        # Each case's program is ended before the next case, also when the case failed, so that
        # the next one gets the keys.
        running = []
        for options, button, count, title in cases:
            with self.subTest(options=options):
                for process in running:
                    process.kill()
                    process.wait()
                running.clear()
                self.target.process.kill()
                self.target = self.desktop.start_target()
                _, process, window = self.start(with_options(20, **options))
                running.append(process)
                self.desktop.key("ctrl+F11")
                # The run ends by itself: no stop key.
                self.assertTrue(self.wait_title(window, title, timeout=10), self.title(window))
                marker = RIGHT if button == MIDDLE else MIDDLE
                self.marker_after(time.monotonic() + 0.5, button=marker)
                self.assertEqual(len(self.presses_of(button)), count)
                self.assertEqual(len(self.target.releases(button)), count)
                others = [e for e in self.target.events if e[1] not in (button, marker)]
                self.assertEqual(others, [])
                if options.get("DoubleClick"):
                    # Two pairs per tick, well within a double-click time; a period between ticks.
                    gaps = intervals(self.presses_of(button))
                    self.assertLess(min(gaps[0::2]), 0.2)
                    self.assertGreater(max(gaps[1::2]), 0.02)

    def test_variation_spreads_the_intervals_and_keeps_the_mean_rate(self):
        self.start(with_options(20, Variation=50))
        self.run_for(4.0)
        # 25 to 75 ms, each drawn anew.
        check_spread(self, self.target.presses(), 0.050, least=40)

    def test_own_keys_start_and_stop_and_the_old_ones_do_nothing(self):
        _, _, window = self.start(with_options(20, StartKey="Ctrl+Shift+F9",
                                               StopKey="Alt+F10"))
        old = self.desktop.key("ctrl+F11")
        self.marker_after(old + 0.8)
        self.assertEqual(self.target.presses(), [])
        self.desktop.key("ctrl+shift+F9")
        time.sleep(0.8)
        stopped = self.desktop.key("alt+F10")
        marker = self.marker_after(stopped + 0.5)
        presses = self.target.presses()
        count = len(presses)
        self.assertGreater(count, 3)
        # The pending tick, due within a period (50 ms), at most; then nothing up to the marker
        # and after it.
        self.assertEqual([t for t in presses if stopped + 0.3 < t < marker], [])
        self.marker_after(marker + 0.5)
        self.assertEqual(len(self.target.presses()), count)
        self.assertTrue(self.wait_title(window, str(count)))

    def test_a_fixed_point_picked_in_the_menu_takes_every_click(self):
        other = self.desktop.start_target(x=50, y=50, width=300, height=200)
        app, _, window = self.start(with_options(20, StopAfter=5))
        # The fourth entry from the menu's end holds the points (after it: the stop on a move,
        # the radius and the sequence): picked by clicking there, a click that reaches no
        # program, and ended by Enter.
        self.desktop.focus(window)
        self.desktop.key("Menu")
        time.sleep(0.5)
        self.desktop.key("Up", "Up", "Up", "Up", "Right", "Down", "Return")
        time.sleep(1.0)  # the user reads the prompt
        self.desktop.move_pointer(200, 150)
        self.desktop.xdotool("click", "1")
        time.sleep(0.3)
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: b"Point=200,150" in app.settings(), 5), app.settings())
        self.assertEqual(other.events, [])
        # The pointer stands over the first target; the point lies in the second.
        self.desktop.move_pointer(*self.target.centre)
        self.desktop.key("ctrl+F11")
        self.assertTrue(wait_until(lambda: len(other.presses()) == 5, 10), other.events)
        time.sleep(0.3)
        self.assertEqual(self.target.events, [])
        location = self.desktop.xdotool("getmouselocation", "--shell")
        where = dict(line.split("=") for line in location.splitlines())
        self.assertEqual((int(where["X"]), int(where["Y"])), self.target.centre)

    def test_the_menu_by_keyboard_stores_the_choice_beside_the_rate(self):
        app, _, window = self.start(stored(30))
        self.desktop.focus(window)
        # Shift+F10 opens the menu at the focus; the first entry's submenu holds the buttons.
        self.desktop.key("shift+F10")
        time.sleep(0.5)
        self.desktop.key("Down", "Right", "Down", "Return")
        self.assertTrue(wait_until(lambda: b"Button=Right" in (app.settings() or b""), 5),
                        app.settings())
        self.assertEqual(app.settings(), (stored(30) + "[Options]\nButton=Right\n").encode())
        # The Menu key opens it too, and the run clicks with the right button from then on.
        self.desktop.key("Menu")
        time.sleep(0.5)
        self.desktop.key("Escape")
        self.desktop.move_pointer(*self.target.centre)
        self.run_for(0.6)
        self.assertGreater(len(self.target.presses(RIGHT)), 2)
        self.assertEqual(self.target.presses(LEFT), [])

    def test_a_bad_value_warns_once_naming_it_and_leaves_the_file(self):
        settings = with_options(40, Button="Banana", StopAfter=-3)
        app = self.install(settings)
        process = self.launch(app)
        box, (caption, text) = self.box(process.pid)
        self.assertIn("Button=Banana", text)
        self.assertIn("StopAfter=-3", text)
        self.close_box(box)
        self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.run_for(0.6)
        self.assertGreater(len(self.target.presses(LEFT)), 2)
        self.assertEqual(app.settings(), settings.encode())


if __name__ == "__main__":
    unittest.main()
