"""End-to-end tests of the Linux build: the real tapmint under Xvfb, driven as a user drives it."""

import os
import subprocess
import tempfile
import time
import unittest

from desktops import BOX_TITLE as TITLE, App, DESIGN_TITLE, DesktopTestCase, MARKER, XTestKeys
from harness import Desktop, Installed, median_interval, stored, wait_until

BINARY = os.environ.get("TAPMINT_BINARY", "")


class TapmintTest(XTestKeys, DesktopTestCase):
    """The program on an Xvfb of the test's own, keys and the marker through XTest."""

    def setUp(self):
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.target = self.desktop.start_target()

    def install(self, settings=None, name="tapmint"):
        app = Installed(BINARY, name, settings)
        self.addCleanup(app.remove)
        return app

    def launch(self, app, user=None):
        """Starts the program from another working folder; returns the process."""
        argv = [app.path]
        env = self.desktop.env
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + argv
            runtime = tempfile.mkdtemp(prefix="tapmint-runtime-")
            os.chown(runtime, user, user)
            env = dict(env, XDG_RUNTIME_DIR=runtime)
        cwd = tempfile.mkdtemp(prefix="tapmint-cwd-")
        os.chmod(cwd, 0o777)
        self.addCleanup(lambda: os.path.exists(os.path.join(cwd, "Tapmint.INI"))
                        and self.fail("a settings file appeared in the working folder"))
        return self.desktop.spawn(argv, cwd=cwd, env=env, stderr=subprocess.PIPE, text=True)

    def open_app(self, settings=None):
        app = self.install(settings)
        process = self.launch(app)
        return App(app, process, self.desktop.wait_window("^Pallimor", pid=process.pid))

    def start(self, settings=None):
        app = self.open_app(settings)
        return app.installed, app.process, app.window

    def title(self, app):
        return self.desktop.window_name(getattr(app, "window", app))

    def close_app(self, app):
        self.desktop.close_window(app.window)
        return app.process.wait(10)

    def confirm(self, window, keys=()):
        """Keys for the slider, which has the focus, then Tab to the button and Space."""
        self.desktop.focus(window)
        for key in keys:
            self.desktop.key(key)
        self.desktop.key("Tab", "space")

    def box(self, pid):
        window = self.desktop.wait_window(f"^{TITLE}$", pid=pid)
        return window, self.desktop.box(window)

    def close_box(self, window):
        self.desktop.focus(window)
        self.desktop.key("Return")

    def assert_exits_zero(self, process, timeout=5):
        self.assertEqual(process.wait(timeout), 0)


class RunTest(TapmintTest):
    def test_run_clicks_at_the_period_and_the_title_counts(self):
        _, _, window = self.start()
        started, stopped = self.run_for(1.0)
        presses = self.target.presses()
        self.assertGreaterEqual(len(presses), 6)
        self.assertTrue(0.15 <= presses[0] - started <= 0.45, presses[0] - started)
        self.assertAlmostEqual(median_interval(presses), 0.100, delta=0.02)
        self.assertEqual(len(self.target.releases()), len(presses))
        self.assertEqual({event[1] for event in self.target.other_buttons()}, {MARKER})
        # The stop key lets the pending tick click once more, then nothing.
        after_stop = [t for t in presses if t > stopped]
        self.assertIn(len(after_stop), (1, 2))
        self.assertLess(presses[-1], stopped + 0.25)
        self.assertTrue(self.wait_title(window, str(len(presses))), self.title(window))

        # A second run counts on from the first.
        first_run = len(presses)
        self.run_for(0.5)
        self.assertGreater(len(self.target.presses()), first_run + 2)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))

    def test_the_window_and_the_root_hear_their_property_changes_again_once_a_run_ends(self):
        # A run's titles are not echoed back to Tapmint, nor is a window manager's restacking at
        # each click; the window manager's changes of the window's state and of the work area
        # must reach it again afterwards. Without a window manager here, Tapmint is the only
        # client that selects anything on its window and on the root.
        _, _, window = self.start()
        watched = [window, "root"]
        for selected in watched:
            self.assertIn("PropertyChange", self.desktop.selected_events(selected), selected)
        self.desktop.key("ctrl+F11")
        time.sleep(0.6)
        for selected in watched:
            self.assertNotIn("PropertyChange", self.desktop.selected_events(selected), selected)
        self.desktop.key("ctrl+F12")
        time.sleep(0.5)
        for selected in watched:
            self.assertIn("PropertyChange", self.desktop.selected_events(selected), selected)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))

    def test_start_and_stop_within_200ms_click_exactly_once(self):
        _, _, window = self.start()
        started = self.desktop.key("ctrl+F11", "ctrl+F12")
        marker = self.marker_after(started + 1.0)
        presses = [t for t in self.target.presses() if t < marker]
        self.assertEqual(len(presses), 1)
        self.assertTrue(0.15 <= presses[0] - started <= 0.45)
        self.assertTrue(self.wait_title(window, "1"))

    def test_hot_keys_fire_with_caps_lock_and_num_lock_on(self):
        _, _, window = self.start()
        self.desktop.key("Caps_Lock", "Num_Lock")
        self.run_for(0.4)
        self.desktop.key("Caps_Lock", "Num_Lock")
        self.assertGreaterEqual(len(self.target.presses()), 2)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))


class SettingsTest(TapmintTest):
    def test_confirm_writes_the_file_beside_the_executable(self):
        app, _, window = self.start()
        time.sleep(0.3)
        self.assertIsNone(app.settings())  # starting only reads
        self.confirm(window, ["Next"])  # Page Down from 10 gives 12
        self.assertTrue(wait_until(lambda: app.settings() == stored(12).encode(), 5),
                        app.settings())

    def test_stored_rates_set_the_slider_and_the_period(self):
        # stored text, the rate the confirm stores, the period in ms
        cases = [("55", "55", 18), ("250", "100", 10), ("5", "5", 200), ("$20", "32", 31)]
        for text, rate, period in cases:
            with self.subTest(stored=text):
                app, process, window = self.start(stored(text))
                self.confirm(window)
                self.assertTrue(wait_until(lambda: app.settings() == stored(rate).encode(), 5),
                                app.settings())
                before = len(self.target.presses())
                self.run_for(max(0.5, 0.2 + period * 6 / 1000))
                presses = self.target.presses()[before:]
                self.assertGreaterEqual(len(presses), 4)
                self.assertAlmostEqual(median_interval(presses) * 1000, period,
                                       delta=max(3, period * 0.5))
                self.desktop.close_window(window)
                self.assert_exits_zero(process)

    def test_stored_rate_that_is_no_integer_shows_one_error_and_ends(self):
        for text, message in [("abc", "'abc' is not a valid integer value."),
                              ("", "'' is not a valid integer value.")]:
            with self.subTest(stored=text):
                app = self.install(stored(text))
                process = self.launch(app)
                box, (caption, shown) = self.box(process.pid)
                self.assertEqual((caption, shown), (TITLE, message))
                self.assertEqual(self.desktop.windows("^Pallimor", pid=process.pid), [])
                self.close_box(box)
                self.assert_exits_zero(process)
                self.assertEqual(app.settings(), stored(text).encode())
                # The keys were never taken: ctrl+F11 clicks nothing anywhere.
                pressed = self.hot_key("start")
                self.marker_after(pressed + 0.7)
                self.assertEqual(self.target.presses(), [])

    def test_unwritable_folder_shows_the_write_error_while_the_run_goes_on(self):
        app = self.install(stored(20))
        os.chmod(app.folder, 0o555)  # the program runs as another user, who cannot write here
        process = self.launch(app, user=65534)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.desktop.key("ctrl+F11")
        time.sleep(0.4)
        self.confirm(window)
        box, (caption, text) = self.box(process.pid)
        self.assertEqual(caption, TITLE)
        self.assertEqual(text, f"Unable to write to {app.ini}.")
        during = len(self.target.presses())
        time.sleep(0.5)
        self.assertGreaterEqual(len(self.target.presses()), during + 5)  # clicking goes on
        self.close_box(box)
        self.desktop.key("ctrl+F12")
        self.assertEqual(app.settings(), stored(20).encode())
        self.desktop.close_window(window)
        self.assert_exits_zero(process)


class InstancesTest(TapmintTest):
    def test_second_instance_warns_twice_and_the_first_keeps_its_keys(self):
        _, first, first_window = self.start()
        second = self.launch(self.install())
        for expected in ("1 failed!", "2 failed!"):
            box, (caption, text) = self.box(second.pid)
            self.assertEqual((caption, text), (TITLE, expected))
            self.close_box(box)
            wait_until(lambda: box not in self.desktop.windows(pid=second.pid), 3)
        second_window = self.desktop.wait_window("^Pallimor", pid=second.pid)
        self.desktop.move_pointer(*self.target.centre)
        self.run_for(0.5)
        self.assertGreaterEqual(len(self.target.presses()), 3)
        self.assertTrue(self.wait_title(first_window, str(len(self.target.presses()))))
        self.assertEqual(self.title(second_window), DESIGN_TITLE)

    def test_closing_ends_with_zero_and_frees_both_keys(self):
        _, process, window = self.start()
        self.desktop.key("ctrl+F11")
        time.sleep(0.4)
        self.desktop.close_window(window)  # during a run
        self.assert_exits_zero(process, timeout=2)
        # Every click the program sent before it ended has come once the marker has.
        self.marker_after(time.monotonic())
        clicked = len(self.target.presses())

        _, process, window = self.start()
        time.sleep(0.5)
        self.assertEqual(self.desktop.windows(f"^{TITLE}$", pid=process.pid), [])  # no warning
        self.run_for(0.4)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()) - clicked)))


class NoDisplayTest(unittest.TestCase):
    def test_without_a_display_it_says_so_and_fails(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        result = subprocess.run([BINARY], env=env, capture_output=True, text=True, timeout=10)
        self.assertNotEqual(result.returncode, 0)
        self.assertLess(result.returncode, 128)  # no signal, no core
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("display", lines[0])


class CommandLineTest(unittest.TestCase):
    def test_version_help_and_unknown_options_answer_without_a_display(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

        def run(*args):
            result = subprocess.run([BINARY, *args], env=env, capture_output=True, text=True,
                                    timeout=10)
            return result.returncode, result.stdout, result.stderr

        code, out, err = run("--version")
        self.assertEqual((code, err), (0, ""))
        self.assertRegex(out, r"^tapmint \d+\.\d+\.\d+\n$")
        for option in ("--help", "-h"):
            code, out, err = run(option)
            self.assertEqual((code, err), (0, ""))
            self.assertTrue(out.startswith("Usage: tapmint [OPTION]...\n"), out)
            self.assertIn("--version", out)
        for args, named in [(["--frob"], "unknown option '--frob'"),
                            (["--version=1"], "option '--version' takes no value"),
                            (["-display", ":0"], "unknown option '-display'"),
                            (["notes.txt"], "unexpected argument 'notes.txt'")]:
            with self.subTest(args):
                self.assertEqual(run(*args),
                                 (2, "", f"tapmint: {named}; see 'tapmint --help'\n"))


if __name__ == "__main__":
    unittest.main()
