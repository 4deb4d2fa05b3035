"""Fault tests of the Linux build on real files and real processes: settings files that cannot be
written or look odd, a killed process, the X server going away, keys held by another client."""

import os
import random
import shutil
import signal
import subprocess
import stat
import time
import unittest

from harness import Desktop, Installed, median_interval, stored, wait_until
from test_linux import BINARY, TITLE, TapmintTest

NOBODY = 65534


class SettingsFaultTest(TapmintTest):
    def confirm_and_read_box(self, process, window):
        self.confirm(window)
        box, (caption, text) = self.box(process.pid)
        self.close_box(box)
        return caption, text

    def test_failed_writes_show_the_error_and_keep_the_file(self):
        # A read-only file in a writable folder, for a user who is not root.
        app = self.install(stored(30))
        os.chmod(app.folder, 0o777)
        os.chmod(app.ini, 0o444)
        process = self.launch(app, user=NOBODY)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.assertEqual(self.confirm_and_read_box(process, window),
                         (TITLE, f"Unable to write to {app.ini}."))
        self.assertEqual(app.settings(), stored(30).encode())
        self.assertEqual(sorted(os.listdir(app.folder)), ["Tapmint.INI", "tapmint"])
        self.desktop.close_window(window)
        self.assert_exits_zero(process)

        # The settings path taken by a folder: said at start, and the write fails as any other.
        app = self.install()
        os.mkdir(app.ini)
        process = self.launch(app)
        box, (caption, text) = self.box(process.pid)
        self.assertEqual(caption, TITLE)
        self.assertIn("Tapmint.INI cannot be read", text)
        self.close_box(box)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.assertEqual(self.confirm_and_read_box(process, window),
                         (TITLE, f"Unable to write to {app.ini}."))
        self.assertTrue(os.path.isdir(app.ini))

    def test_a_full_file_system_keeps_the_old_file(self):
        app = self.install()
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=32m", "tmpfs", app.folder], check=True)
        self.addCleanup(lambda: subprocess.run(["umount", "-l", app.folder]))
        shutil.copy2(os.environ["TAPMINT_BINARY"], app.path)
        old = ("; " + "x" * 200 + "\n") * 5000 + stored(40)  # about 1 MB
        app.write_settings(old)
        # Fill the rest, so that a second copy of the settings cannot be written.
        try:
            with open(os.path.join(app.folder, "filler"), "wb") as filler:
                while True:
                    filler.write(b"\0" * 65536)
                    filler.flush()
        except OSError:
            pass  # full
        process = self.launch(app)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.assertEqual(self.confirm_and_read_box(process, window),
                         (TITLE, f"Unable to write to {app.ini}."))
        self.assertEqual(app.settings(), old.encode())
        self.assertEqual(sorted(os.listdir(app.folder)), ["Tapmint.INI", "filler", "tapmint"])

    def test_a_symbolic_link_keeps_its_link(self):
        app = self.install()
        os.mkdir(os.path.join(app.folder, "real"))
        real = os.path.join(app.folder, "real", "settings.ini")
        with open(real, "w") as file:
            file.write("; mine\n" + stored(60))
        os.symlink(os.path.join("real", "settings.ini"), app.ini)
        process = self.launch(app)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        self.confirm(window, ["End"])
        self.assertTrue(wait_until(lambda: open(real).read() == "; mine\n" + stored(100), 5))
        self.assertTrue(os.path.islink(app.ini))

    def test_killed_during_confirms_leaves_the_old_or_the_new_file_and_no_debris(self):
        # Mostly 10 or 20; a busy machine may let the server repeat a held arrow key, which moves
        # the slider further. Any whole file is the old or a new one; a torn file is none of them.
        valid = {stored(rate).encode() for rate in range(10, 101)}
        seen = set()
        random.seed(7)
        app = self.install(stored(10))
        # What an older version's killed confirm left behind: its writer is gone.
        with open(os.path.join(app.folder, "Tapmint.INI.864090.tmp"), "w") as debris:
            debris.write(stored(20))
        for attempt in range(12):
            app.write_settings(stored(10))
            process = self.launch(app)
            window = self.desktop.wait_window("^Pallimor", pid=process.pid)
            self.desktop.focus(window)
            self.desktop.key("Tab", "shift+Tab")  # the slider has the focus
            # Right, confirm, Left, confirm, ... as fast as the keys come.
            keys = subprocess.Popen(
                ["xdotool", "key", "--delay", "2"] + ["Right", "Tab", "space", "shift+Tab",
                                                      "Left", "Tab", "space", "shift+Tab"] * 40,
                env=self.desktop.env)
            time.sleep(random.uniform(0.2, 1.2))
            process.send_signal(signal.SIGKILL)
            process.wait()
            keys.kill()
            keys.wait()
            self.assertIn(app.settings(), valid, f"attempt {attempt}")
            seen.add(app.settings())
        self.assertIn(stored(20).encode(), seen)  # the confirms did write
        # The next start and confirm leave only the program and a whole settings file.
        process = self.launch(app)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        before = app.settings()
        self.confirm(window)
        self.assertTrue(wait_until(lambda: sorted(os.listdir(app.folder)) ==
                                   ["Tapmint.INI", "tapmint"], 5), os.listdir(app.folder))
        self.assertIn(app.settings(), valid)
        self.assertEqual(app.settings(), before)


class OddFileTest(TapmintTest):
    def start_timed(self, settings):
        """The program on `settings`; how long until its window or a box was mapped."""
        app = self.install(settings)
        launched = time.monotonic()
        process = self.launch(app)
        found = wait_until(lambda: self.desktop.windows(f"^(Pallimor.*|{TITLE})$", pid=process.pid),
                           15, interval=0.01)
        self.assertTrue(found)
        return app, process, found[0], time.monotonic() - launched

    def test_odd_settings_files_start_quickly_and_follow_the_rules(self):
        huge = ("; " + "comment " * 12 + "\n") * 520000 + "[UserXX]\nTapmintJG=55\n"
        # settings bytes, the rate a confirm stores, the file after the confirm
        cases = [
            ("50 MB", huge.encode(), huge.replace("=55", "=55").encode()),
            ("NUL bytes", b"[A]\nx=\0\0\n[UserXX]\nTapmintJG=30\n",
             b"[A]\nx=\0\0\n[UserXX]\nTapmintJG=30\n"),
            ("BOM and CR", b"\xef\xbb\xbf[UserXX]\rTapmintJG=40\r",
             b"\xef\xbb\xbf[UserXX]\rTapmintJG=40\r"),
            ("key twice", b"[UserXX]\r\nTapmintJG=20\r\nTapmintJG=90\r\n",
             b"[UserXX]\r\nTapmintJG=20\r\nTapmintJG=90\r\n"),
            ("stored 5 kept", b"[UserXX]\nTapmintJG= 5\n", b"[UserXX]\nTapmintJG=5\n"),
        ]
        for name, settings, after in cases:
            with self.subTest(name):
                app, process, window, took = self.start_timed(settings)
                self.assertLess(took, 1.5, f"start-up took {took:.2f} s")
                self.confirm(window)
                self.assertTrue(wait_until(lambda: app.settings() == after, 10),
                                (app.settings() or b"")[-60:])
                self.desktop.close_window(window)
                self.assert_exits_zero(process)

    def test_a_fifo_or_a_huge_sparse_settings_file_starts_at_once_with_one_box(self):
        for kind in ("fifo", "sparse"):
            with self.subTest(kind):
                app = self.install(None)
                if kind == "fifo":
                    os.mkfifo(app.ini)  # no writer ever comes
                else:
                    with open(app.ini, "wb") as file:
                        file.truncate(1 << 40)  # a terabyte that takes no disk
                launched = time.monotonic()
                process = self.launch(app)
                box, (caption, text) = self.box(process.pid)
                self.assertLess(time.monotonic() - launched, 10)
                self.assertEqual(caption, TITLE)
                self.assertIn("Tapmint.INI cannot be read", text)
                self.close_box(box)
                # Then the window, at the default rate; the file is left as it is.
                window = self.desktop.wait_window("^Pallimor", pid=process.pid)
                self.desktop.close_window(window)
                self.assert_exits_zero(process)
                if kind == "fifo":
                    self.assertTrue(stat.S_ISFIFO(os.stat(app.ini).st_mode))
                else:
                    self.assertEqual(os.path.getsize(app.ini), 1 << 40)

    def test_a_value_of_5000_characters_is_cut_and_rejected(self):
        app, process, _, took = self.start_timed(stored("7" * 5000))
        self.assertLess(took, 1.5)
        box, (caption, text) = self.box(process.pid)
        self.assertEqual((caption, text), (TITLE, f"'{'7' * 2047}' is not a valid integer value."))
        self.close_box(box)
        self.assert_exits_zero(process)


class DesktopFaultTest(TapmintTest):
    def test_x_server_going_away_ends_the_program_cleanly(self):
        _, process, _ = self.start()
        self.desktop.key("ctrl+F11")
        time.sleep(0.5)
        self.desktop.xvfb.kill()
        returncode = process.wait(2)  # within a second or so, no hang
        self.assertGreater(returncode, 0)  # an error exit, neither a signal nor a core dump
        lines = [line for line in process.stderr.read().splitlines() if line]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("X11", lines[0])

    def test_target_window_closing_during_a_run(self):
        _, process, window = self.start()
        self.desktop.key("ctrl+F11")
        time.sleep(0.5)
        self.target.process.kill()
        time.sleep(0.5)
        count = int(self.title(window))
        time.sleep(0.5)
        self.assertGreater(int(self.title(window)), count + 2)  # clicks go on, onto the root
        self.desktop.key("ctrl+F12")
        self.desktop.close_window(window)
        self.assert_exits_zero(process)

    def test_keys_held_by_another_client_warn_and_the_window_works(self):
        holder = self.desktop.spawn([os.path.join(self.desktop.helpers, "grab_keys"), "F11"],
                                    stdout=subprocess.PIPE, text=True)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        app = self.install()
        process = self.launch(app)
        box, (caption, text) = self.box(process.pid)
        self.assertEqual((caption, text), (TITLE, "1 failed!"))
        self.close_box(box)
        window = self.desktop.wait_window("^Pallimor", pid=process.pid)
        time.sleep(0.3)
        self.assertEqual(self.desktop.windows(f"^{TITLE}$", pid=process.pid), [])  # no "2 failed!"
        self.confirm(window, ["Next"])
        self.assertTrue(wait_until(lambda: app.settings() == stored(12).encode(), 5))
        # The stop key is Tapmint's; once the other client lets go, the start key is not.
        holder.kill()
        pressed = self.hot_key("start")
        self.marker_after(pressed + 0.7)
        self.assertEqual(self.target.presses(), [])

    def test_start_key_held_by_the_keyboard_clicks_on_at_the_period(self):
        # The X server's own auto-repeat, while another program has the focus: after its delay it
        # repeats the held key, and each repeat would restart the 200 ms countdown.
        _, _, window = self.start()
        self.desktop.focus(self.desktop.windows("^click target$")[0])
        pressed = time.monotonic()
        self.desktop.xdotool("keydown", "ctrl+F11")
        time.sleep(2.0)
        self.desktop.xdotool("keyup", "ctrl+F11")
        released = time.monotonic()
        time.sleep(0.3)
        self.marker_after(self.hot_key("stop") + 0.5)
        held = [t for t in self.target.presses() if t < released]
        self.assertTrue(0.15 <= held[0] - pressed <= 0.45)
        self.assertLessEqual(max(b - a for a, b in zip(held, held[1:])), 0.3)
        # The key's release is seen: the next press starts a run again.
        before = len(self.target.presses())
        self.desktop.key("ctrl+F11")
        time.sleep(0.6)
        self.marker_after(self.hot_key("stop") + 0.5)
        self.assertGreater(len(self.target.presses()), before)
        self.assertTrue(self.wait_title(window, str(len(self.target.presses()))))

    def test_start_key_held_down_gives_one_run(self):
        _, _, window = self.start()
        first = self.desktop.key("ctrl+F11")
        # Two seconds of Ctrl+F11 at a keyboard's repeat rate.
        self.desktop.xdotool("key", "--delay", "33", *(["ctrl+F11"] * 60))
        last = time.monotonic()
        time.sleep(0.8)
        self.marker_after(self.hot_key("stop") + 0.5)
        presses = self.target.presses()
        during = [t for t in presses if t < last]
        after = [t for t in presses if t > last + 0.05]
        self.assertTrue(0.15 <= presses[0] - first <= 0.45)
        # Each repeated start restarts a countdown of 200 ms that differs from the period.
        self.assertTrue(all(gap >= 0.17 for gap in [b - a for a, b in zip(during, during[1:])]))
        self.assertGreaterEqual(len(after), 4)
        self.assertAlmostEqual(median_interval(after), 0.100, delta=0.02)
        self.assertTrue(self.wait_title(window, str(len(presses))))


if __name__ == "__main__":
    unittest.main()


class StartLoopTest(unittest.TestCase):
    """Starts one right after the other against an X server that has no other client, so that it
    resets whenever the last one ends, as a headless session's or a kiosk's does, while two CPU
    hogs keep both cores busy. A connection made while the server resets is dropped: a start that
    let the server reset between two connections of its own died there now and then."""

    STARTS = 200  # a fault of one start in fifty shows here with a chance of 98 %

    def test_every_start_shows_its_window_on_a_server_that_resets(self):
        if shutil.which("stress-ng") is None:
            self.skipTest("not installed: stress-ng")
        desktop = Desktop(reset=True)
        self.addCleanup(desktop.close)
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        hogs = subprocess.Popen(["stress-ng", "--cpu", "2", "--timeout", "1200"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(hogs.wait)
        self.addCleanup(hogs.terminate)
        failures = []
        began = time.monotonic()
        for start in range(self.STARTS):
            process = subprocess.Popen([app.path], cwd=app.folder, env=desktop.env,
                                       stderr=subprocess.PIPE, text=True)
            shown = wait_until(lambda: process.poll() is not None
                               or desktop.windows("^Pallimor", pid=process.pid), 30, interval=0.2)
            if shown and process.poll() is None:
                desktop.close_window(shown[0])
            try:
                _, errors = process.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                _, errors = process.communicate()
            if not shown or process.returncode != 0:
                failures.append((start, process.returncode, errors.strip()[-200:]))
        print(f"{self.STARTS} starts on an X server that resets, both cores busy: "
              f"{len(failures)} failed, {time.monotonic() - began:.0f} s")
        self.assertEqual(failures, [])
