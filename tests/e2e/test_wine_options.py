"""End-to-end tests under Wine of the click options in [Options] of Tapmint.INI: the button, the
double click, a stop after a number of clicks, keys of the user's own, a fixed point, the context
menu driven by keyboard, and a value that cannot be read."""

import time
import unittest

from harness import stored, wait_until
from test_wine import BOX_CLASS, WineTest

LEGEND_ID = 2  # Label1, the legend that names the keys
RIGHT, MIDDLE, LEFT = 3, 2, 1  # buttons as the target numbers them
OPTIONS_BOX_CLASS = "TapmintBox"
FIELD_ID, NOTE_ID = 101, 102  # the number field and the key box's refusal


def with_options(*lines, rate=10):
    return stored(rate, "\r\n") + "[Options]\r\n" + "".join(f"{line}\r\n" for line in lines)


class WineOptionsTest(WineTest):
    def wait_presses(self, count, button=LEFT, timeout=20):
        return wait_until(lambda: len(self.target.presses(button)) >= count, timeout, interval=0.1)

    def settled(self, button=LEFT):
        """The presses of `button` once the test's own marker, a second on, has come: every click
        of the program's before it has come by then. The marker is the middle button, or the
        right one where the middle is counted."""
        self.marker_after(time.monotonic() + 1.0, button=RIGHT if button == MIDDLE else MIDDLE)
        return len(self.target.presses(button))

    def pointer(self):
        words = dict(part.split(":") for part in
                     self.desktop.xdotool("getmouselocation").split() if ":" in part)
        return int(words["x"]), int(words["y"])

    def test_right_and_middle_button_reach_the_target_as_that_button(self):
        for name, button in [("Right", RIGHT), ("Middle", MIDDLE)]:
            with self.subTest(button=name):
                self.target.events.clear()
                _, process, window = self.start(with_options(f"Button={name}"))
                self.desktop.key("ctrl+F11")
                self.assertTrue(self.wait_presses(3, button), self.target.events)
                self.desktop.key("ctrl+F12")
                presses = self.settled(button)
                self.assertEqual(len(self.target.releases(button)), presses)
                self.assertEqual(self.target.presses(LEFT), [])
                self.assertTrue(self.wait_title(window, str(presses)), self.title(window))
                self.close_main(process, window)

    def test_double_click_sends_two_pairs_per_tick_and_stop_after_ends_at_n(self):
        # options, clicks at the target once the run has ended by itself
        for options, expected in [(["StopAfter=7"], 7),
                                  (["DoubleClick=1", "StopAfter=7"], 7),
                                  (["DoubleClick=1", "StopAfter=6"], 6)]:
            with self.subTest(options=options):
                self.target.events.clear()
                del self.target.places[:]
                _, process, window = self.start(with_options(*options))
                self.desktop.key("ctrl+F11")
                self.assertTrue(self.wait_presses(expected))
                self.assertEqual(self.settled(), expected)
                self.assertEqual(len(self.target.releases()), expected)
                self.assertTrue(self.wait_title(window, str(expected)), self.title(window))
                if "DoubleClick=1" in options:
                    # Press, release, press, release of one tick come in one unit, stamped as
                    # sent: each tick's pair lies closer together than the pair and the next tick.
                    stamps = [stamp for kind, _, _, _, stamp in self.target.places
                              if kind == "press"]
                    for tick in range(0, expected - 2, 2):
                        within = stamps[tick + 1] - stamps[tick]
                        between = stamps[tick + 2] - stamps[tick + 1]
                        self.assertLess(within, between, stamps)
                # The run has ended: the start key begins a new one.
                self.desktop.key("ctrl+F11")
                self.assertTrue(self.wait_presses(expected + 1))
                self.desktop.key("ctrl+F12")
                self.close_main(process, window)

    def test_own_keys_start_and_stop_and_the_legend_names_them(self):
        _, process, window = self.start(
            with_options("StartKey=Ctrl+Shift+F9", "StopKey=Ctrl+Shift+F10"))
        self.assertEqual(self.child(window, LEGEND_ID)["text"],
                         "起动热键：Ctrl+Shift+F9   中止热键：Ctrl+Shift+F10")
        pressed = self.hot_key("start")
        self.marker_after(pressed + 2.0)
        self.assertEqual(self.target.presses(), [])
        self.desktop.key("ctrl+shift+F9")
        self.assertTrue(self.wait_presses(3))
        self.desktop.key("ctrl+shift+F10")
        presses = self.settled()
        self.assertTrue(self.wait_title(window, str(presses)), self.title(window))
        self.close_main(process, window)

    def test_fixed_point_takes_every_click_and_the_pointer_stays(self):
        # The target spans 600..1199 x 400..899; the pointer stands in another part of it.
        point, standing = (700, 450), (1050, 820)
        _, process, window = self.start(with_options(f"Point={point[0]},{point[1]}"))
        self.desktop.move_pointer(*standing)
        self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_presses(4))
        self.desktop.key("ctrl+F12")
        presses = self.settled()
        places = {(x, y) for _, button, x, y, _ in self.target.places if button == LEFT}
        self.assertEqual(places, {point})
        self.assertEqual(len(self.target.releases()), presses)
        self.assertEqual(self.pointer(), standing)
        self.assertTrue(self.wait_title(window, str(presses)), self.title(window))
        self.close_main(process, window)

    def options_box(self):
        found = wait_until(lambda: self.windows(OPTIONS_BOX_CLASS), 10, interval=0.2)
        self.assertTrue(found, "no box opened")
        return found[0]

    def test_menu_by_keyboard_stores_the_choice_and_keeps_the_rate(self):
        app, process, window = self.start(stored(20, "\r\n"))
        self.open_menu()
        # The first entry's submenu (the button), its second entry (right).
        self.desktop.key("Down", "Right", "Down", "Return")
        expected = (stored(20, "\r\n") + "[Options]\r\nButton=Right\r\n").encode()
        self.assertTrue(wait_until(lambda: app.settings() == expected, 10), app.settings())
        # In effect at once.
        self.desktop.move_pointer(*self.target.centre)
        self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_presses(2, RIGHT))
        self.desktop.key("ctrl+F12")
        self.settled(RIGHT)
        self.assertEqual(self.target.presses(LEFT), [])
        self.close_main(process, window)

    def test_boxes_of_the_menu_take_a_number_a_key_and_a_point(self):
        app, process, window = self.start(stored(20, "\r\n"))
        # Stop after: the third entry. A number beyond the range keeps the box open.
        self.open_menu()
        self.desktop.key("Down", "Down", "Down", "Return")
        box = self.options_box()
        self.desktop.key("ctrl+a")
        self.desktop.xdotool("type", "2000000")
        self.desktop.key("Return")
        time.sleep(1.0)
        self.assertEqual(self.refreshed(box)["children"][1]["text"], "2000000")
        self.desktop.key("ctrl+a")
        self.desktop.xdotool("type", "12")
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: b"StopAfter=12\r\n" in app.settings(), 10))
        # The start key: sixth from the end, before the stop key, the points' submenu, the stop
        # on a move, the radius and the sequence. Shift with a letter types, so it is refused.
        self.open_menu()
        self.desktop.key(*["Up"] * 6, "Return")
        box = self.options_box()
        self.desktop.key("shift+a")
        self.assertTrue(wait_until(lambda: next(
            c["text"] for c in self.refreshed(box)["children"] if c["id"] == NOTE_ID) ==
            "Shift+A ×", 10))
        self.desktop.key("ctrl+alt+k")
        self.assertTrue(wait_until(lambda: b"StartKey=Ctrl+Alt+K\r\n" in app.settings(), 10))
        self.assertEqual(self.child(window, LEGEND_ID)["text"],
                         "起动热键：Ctrl+Alt+K   中止热键：Ctrl+F12")
        # The fixed points: the second entry of the points' submenu, fourth from the end, ended by
        # Enter. The clicks reach no program; Backspace takes the last one back. Each on the
        # target, since Wine hears of clicks on its own windows only.
        self.open_menu()
        self.desktop.key(*["Up"] * 4, "Right", "Down", "Return")
        self.options_box()
        for point in ((777, 555), (650, 450), (1100, 850)):
            self.desktop.move_pointer(*point)
            self.desktop.xdotool("click", "1")
            time.sleep(0.3)
        self.desktop.key("BackSpace")
        time.sleep(0.3)
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: b"Point=777,555;650,450\r\n" in app.settings(), 10),
                        app.settings())
        time.sleep(1.0)
        self.assertEqual(self.target.events, [])
        self.assertTrue(app.settings().startswith(stored(20, "\r\n").encode()))
        self.close_main(process, window)

    def test_the_time_box_takes_hours_minutes_seconds_and_milliseconds(self):
        app, process, window = self.start(stored(20, "\r\n"))
        # The interval: the sixth entry. Its box has a field for each unit, from hours on.
        self.open_menu()
        self.desktop.key(*["Down"] * 6, "Return")
        box = self.options_box()
        fields = [c for c in box["children"] if c["cls"].lower() == "edit"]
        self.assertEqual([f["text"] for f in fields], ["0", "0", "0", "0"])
        for text in ("0", "1", "2", "500"):
            self.desktop.key("ctrl+a")
            self.desktop.xdotool("type", text)
            self.desktop.key("Tab")
        self.desktop.key("Return")
        self.assertTrue(wait_until(lambda: b"Interval=62500\r\n" in (app.settings() or b""), 10))
        self.assertEqual(self.child(window, LEGEND_ID)["text"],
                         "起动热键：Ctrl+F11   中止热键：Ctrl+F12   间隔 1 分 2 秒 500 毫秒")
        self.close_main(process, window)

    def test_unreadable_value_warns_once_and_keeps_the_default_and_the_file(self):
        settings = with_options("Button=Banana", "DoubleClick=1").encode()
        app = self.install(settings)
        process = self.launch(app)
        box, caption, text = self.box()
        self.assertEqual(caption, "Tapmint")
        self.assertIn("Button=Banana", text.replace("\\n", "\n").splitlines())
        self.close_box(box)
        window = self.main_window()
        time.sleep(1.0)
        self.assertEqual(self.windows(BOX_CLASS), [])
        self.desktop.key("ctrl+F11")
        self.assertTrue(self.wait_presses(4))
        self.desktop.key("ctrl+F12")
        presses = self.settled()
        self.assertEqual(self.target.presses(RIGHT), [])
        self.assertEqual(len(self.target.presses(MIDDLE)), 1)  # the marker
        self.assertEqual(presses % 2, 0)  # the readable double click still counts
        self.assertEqual(app.settings(), settings)
        self.close_main(process, window)


if __name__ == "__main__":
    unittest.main()
