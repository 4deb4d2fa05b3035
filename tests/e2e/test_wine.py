"""End-to-end tests of Tapmint.exe under Wine on Xvfb, driven as a user drives it: real key
presses through the X server, clicks into a Wine window, texts read from outside the process."""

import os
import random
import shutil
import subprocess
import tempfile
import time
import unittest

from desktops import App, DESIGN_TITLE, DesktopTestCase, XTestKeys
from harness import Installed, WineDesktop, median_interval, stored, wait_until

BINARY = os.environ.get("TAPMINT_EXE", "")
MAIN_CLASS = "TapmintMainWindow"
BOX_CLASS = "#32770"
MENU_CLASS = "#32768"
TEXT_ID = 0xFFFF  # the text of a message box
VK_NEXT = 0x22
SLIDER_ID, TSLABEL_ID, BUTTON_ID = 4, 5, 7


class WineTest(XTestKeys, DesktopTestCase):
    """Tapmint.exe under Wine on an Xvfb of the test's own; keys and the marker through XTest,
    into the Wine window that has the focus."""

    def setUp(self):
        self.desktop = WineDesktop()
        self.addCleanup(self.desktop.close)
        self.target = self.desktop.start_target()

    def install(self, settings=None, name="Tapmint.exe"):
        app = Installed(BINARY, name, settings)
        self.addCleanup(app.remove)
        return app

    def launch(self, app):
        cwd = tempfile.mkdtemp(prefix="tapmint-cwd-")
        return self.desktop.wine(app.path, cwd=cwd, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)

    def windows(self, cls, visible=True):
        return [w for w in self.desktop.wine_windows()
                if w["cls"] == cls and (w["visible"] or not visible)]

    def main_window(self, timeout=30):
        def find():
            found = self.windows(MAIN_CLASS)
            return found[0] if found else None
        window = wait_until(find, timeout, interval=0.2)
        self.assertIsNotNone(window, "the main window did not appear")
        return window

    def refreshed(self, window):
        for current in self.desktop.wine_windows():
            if current["hwnd"] == window["hwnd"]:
                return current
        return None

    def child(self, window, control_id):
        return next(c for c in self.refreshed(window)["children"] if c["id"] == control_id)

    def box(self, timeout=30):
        found = wait_until(lambda: self.windows(BOX_CLASS), timeout, interval=0.2)
        self.assertTrue(found, "no message box appeared")
        box = found[0]
        text = next((c["text"] for c in box["children"] if c["id"] == TEXT_ID), None)
        return box, box["text"], text

    def close_box(self, box):
        self.desktop.inspector("ok", box["hwnd"])
        wait_until(lambda: not any(w["hwnd"] == box["hwnd"] for w in self.windows(BOX_CLASS)), 10)

    def open_app(self, settings=None):
        app = self.install(settings)
        process = self.launch(app)
        return App(app, process, self.main_window())

    def start(self, settings=None):
        app = self.open_app(settings)
        return app.installed, app.process, app.window

    def title(self, app):
        return self.refreshed(getattr(app, "window", app))["text"]

    def close_app(self, app):
        self.desktop.inspector("close", app.window["hwnd"])
        return app.process.wait(30)

    def close_main(self, process, window):
        self.desktop.inspector("close", window["hwnd"])
        self.assertEqual(process.wait(30), 0)

    def open_menu(self):
        """The main window's context menu, opened by keyboard as a user does."""
        self.desktop.focus(self.desktop.wait_window(DESIGN_TITLE))
        self.desktop.key("shift+F10")
        self.assertTrue(wait_until(lambda: self.windows(MENU_CLASS), 10, interval=0.2))


class WineRunTest(WineTest):
    def test_run_clicks_at_the_period_and_the_title_counts(self):
        _, process, window = self.start()
        started, stopped = self.run_for(1.0)
        presses = self.target.presses()
        self.assertGreaterEqual(len(presses), 6)
        self.assertTrue(0.12 <= presses[0] - started <= 0.5, presses[0] - started)
        self.assertAlmostEqual(median_interval(presses), 0.100, delta=0.02)
        self.assertEqual(len(self.target.releases()), len(presses))
        self.assertLess(presses[-1], stopped + 0.3)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))
        first_run = len(presses)
        self.run_for(0.5)
        self.assertGreater(len(self.target.presses()), first_run + 2)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))
        self.close_main(process, window)

    def test_start_and_stop_within_200ms_click_exactly_once(self):
        _, _, window = self.start()
        started = self.desktop.key("ctrl+F11", "ctrl+F12")
        self.marker_after(started + 1.0)
        self.assertEqual(len(self.target.presses()), 1)
        self.assertTrue(self.wait_title(window, "1"))

    def test_stored_zero_clicks_once_then_shows_division_by_zero(self):
        _, process, window = self.start(stored(0))
        self.desktop.key("ctrl+F11")
        box, caption, text = self.box()
        self.assertEqual((caption, text), ("Tapmint", "Division by zero."))
        self.assertEqual(len(self.target.presses()), 1)
        self.close_box(box)
        self.assertEqual(self.title(window), DESIGN_TITLE)  # count and title unchanged
        self.close_main(process, window)


class WineSettingsTest(WineTest):
    def test_confirm_writes_the_file_beside_the_executable(self):
        app, process, window = self.start()
        self.assertIsNone(app.settings())
        self.desktop.inspector("key", self.child(window, SLIDER_ID)["hwnd"], str(VK_NEXT))
        self.assertTrue(wait_until(lambda: self.child(window, TSLABEL_ID)["text"] == "12", 5))
        self.desktop.inspector("click", self.child(window, BUTTON_ID)["hwnd"])
        self.assertTrue(wait_until(lambda: app.settings() == stored(12, "\r\n").encode(), 10),
                        app.settings())
        self.close_main(process, window)

    def test_killed_during_confirms_leaves_a_whole_file_and_no_debris(self):
        # Wine's ReplaceFileW moves the old file away before it moves the new one in: a kill in
        # between leaves only the new file under the writer's name, which the next start puts in
        # place. So the file is checked once the next start has read it.
        valid = {stored(rate, "\r\n").encode() for rate in range(10, 101)}
        app = self.install(stored(10, "\r\n"))
        random.seed(11)
        for attempt in range(8):
            process = self.launch(app)
            window = self.main_window()
            self.assertIn(app.settings(), valid, f"attempt {attempt}")
            # Right, confirm, Left, confirm, ... queued at once, handled as fast as it can.
            self.desktop.inspector("confirms", self.child(window, SLIDER_ID)["hwnd"],
                                   self.child(window, BUTTON_ID)["hwnd"], "300")
            time.sleep(random.uniform(0.05, 0.6))
            process.kill()
            process.wait()
            self.assertTrue(wait_until(lambda: not self.windows(MAIN_CLASS, visible=False), 10))
        # What a writer that is gone left behind, with the process id of none.
        with open(os.path.join(app.folder, "Tapmint.INI.4000000000-0.tmp"), "wb") as debris:
            debris.write(stored(20, "\r\n").encode())
        # The next start and confirm leave only the program and a whole settings file.
        process, window = self.launch(app), self.main_window()
        before = app.settings()
        self.assertIn(before, valid)
        self.desktop.inspector("click", self.child(window, BUTTON_ID)["hwnd"])
        self.assertTrue(wait_until(lambda: sorted(os.listdir(app.folder)) ==
                                   ["Tapmint.INI", "Tapmint.exe"], 10), os.listdir(app.folder))
        self.assertEqual(app.settings(), before)
        self.close_main(process, window)

    def test_stored_rates_set_the_slider_and_the_rate_label(self):
        # stored text, slider position, rate label
        for text, position, label in [("5", "10", ""), ("50", "50", "50"), ("200", "100", "100"),
                                      ("$20", "32", "32")]:
            with self.subTest(stored=text):
                _, process, window = self.start(stored(text, "\r\n"))
                self.assertEqual(self.child(window, SLIDER_ID)["pos"], position)
                self.assertEqual(self.child(window, TSLABEL_ID)["text"], label)
                self.close_main(process, window)

    def test_stored_rate_sets_the_period(self):
        _, process, window = self.start(stored(55))
        self.run_for(0.6)
        self.assertAlmostEqual(median_interval(self.target.presses()) * 1000, 18, delta=4)
        self.close_main(process, window)

    def test_stored_rate_that_is_no_integer_ends_with_one_error_box(self):
        for text, message in [("abc", "'abc' is not a valid integer value."),
                              ("", "'' is not a valid integer value.")]:
            with self.subTest(stored=text):
                app = self.install(stored(text))
                process = self.launch(app)
                box, caption, shown = self.box()
                self.assertEqual((caption, shown), ("Tapmint", message))
                self.assertEqual(self.windows(MAIN_CLASS), [])
                self.close_box(box)
                self.assertEqual(process.wait(30), 0)
                self.assertEqual(app.settings(), stored(text).encode())

    def test_renamed_executable_changes_every_caption(self):
        for name, title in [("CLICKER.EXE", "Clicker"), ("my.tool.exe", "my")]:
            with self.subTest(name=name):
                app = self.install(stored("abc"), name=name)
                process = self.launch(app)
                box, caption, _ = self.box()
                self.assertEqual(caption, title)
                self.close_box(box)
                self.assertEqual(process.wait(30), 0)

    def test_unwritable_folder_shows_the_write_error_while_the_run_goes_on(self):
        app = self.install(stored(20))
        # A read-only mount: root ignores file permissions, a read-only file system it does not.
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", app.folder], check=True)
        self.addCleanup(lambda: subprocess.run(["umount", "-l", app.folder]))
        shutil.copy2(BINARY, app.path)  # again, onto the new mount
        app.write_settings(stored(20))
        subprocess.run(["mount", "-o", "remount,ro", app.folder], check=True)
        process = self.launch(app)
        window = self.main_window()
        self.desktop.key("ctrl+F11")
        time.sleep(0.4)
        self.desktop.inspector("click", self.child(window, BUTTON_ID)["hwnd"])
        box, caption, text = self.box()
        windows_path = "Z:" + app.ini.replace("/", "\\")
        self.assertEqual((caption, text), ("Tapmint", f"Unable to write to {windows_path}."))
        during = len(self.target.presses())
        time.sleep(0.5)
        self.assertGreaterEqual(len(self.target.presses()), during + 3)  # clicking goes on
        self.close_box(box)
        self.desktop.key("ctrl+F12")
        self.assertEqual(app.settings(), stored(20).encode())
        self.close_main(process, window)


class WineOddFileTest(WineTest):
    def test_odd_settings_files_start_and_follow_the_rules(self):
        huge = ("; " + "comment " * 12 + "\r\n") * 520000 + "[UserXX]\r\nTapmintJG=55\r\n"
        # settings bytes, slider position, rate label
        cases = [("50 MB", huge.encode(), "55", "55"),
                 ("NUL bytes", b"[A]\r\nx=\0\0\r\n[UserXX]\r\nTapmintJG=30\r\n", "30", "30"),
                 ("BOM and CR", b"\xef\xbb\xbf[UserXX]\rTapmintJG=40\r", "40", "40"),
                 ("key twice", b"[UserXX]\nTapmintJG=20\nTapmintJG=90\n", "20", "20")]
        for name, settings, position, label in cases:
            with self.subTest(name):
                app = self.install(settings)
                process = self.launch(app)
                window = self.main_window()
                self.assertEqual(self.child(window, SLIDER_ID)["pos"], position)
                self.assertEqual(self.child(window, TSLABEL_ID)["text"], label)
                self.close_main(process, window)
                self.assertEqual(app.settings(), settings)

    def test_a_value_of_5000_characters_is_cut_and_rejected(self):
        process = self.launch(self.install(stored("7" * 5000)))
        box, caption, text = self.box()
        self.assertEqual((caption, text), ("Tapmint", f"'{'7' * 2047}' is not a valid integer value."))
        self.close_box(box)
        self.assertEqual(process.wait(30), 0)


class WineInstancesTest(WineTest):
    def test_second_instance_warns_twice_and_the_first_keeps_its_keys(self):
        _, first, first_window = self.start()
        second = self.launch(self.install())
        for expected in ("1 failed!", "2 failed!"):
            box, caption, text = self.box()
            self.assertEqual((caption, text), ("Tapmint", expected))
            self.close_box(box)
        second_windows = wait_until(
            lambda: [w for w in self.windows(MAIN_CLASS) if w["hwnd"] != first_window["hwnd"]],
            30, interval=0.2)
        self.assertTrue(second_windows)
        second_window = second_windows[0]
        self.desktop.move_pointer(*self.target.centre)
        self.run_for(0.5)
        self.assertGreaterEqual(len(self.target.presses()), 3)
        self.assertTrue(self.wait_title(first_window, str(len(self.target.presses()))))
        self.assertEqual(self.title(second_window), DESIGN_TITLE)
        self.close_main(second, second_window)
        self.close_main(first, first_window)

    def test_closing_ends_with_zero_and_frees_both_keys(self):
        _, process, window = self.start()
        self.close_main(process, window)
        _, process, window = self.start()
        time.sleep(1.0)
        self.assertEqual(self.windows(BOX_CLASS), [])
        self.run_for(0.4)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))
        self.close_main(process, window)


if __name__ == "__main__":
    unittest.main()
