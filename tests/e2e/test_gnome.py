"""End-to-end tests of the Linux build in GNOME Shell on its headless backend: the real tapmint,
natively on Wayland.

- GNOME 43 (Debian 12's own): clicks through the RemoteDesktop portal, version 1, which asks the
  user at every start; it has no GlobalShortcuts portal, so Ctrl+F11 and Ctrl+F12 are custom
  shortcuts of GNOME's keyboard settings that run `tapmint --start` and `--stop`, pressed for
  real.
- GNOME 48 (a Debian 13 root, scripts/debian-root.sh gnome48) and GNOME 50 (the Debian forky
  root, scripts/debian-root.sh forky): clicks through libei, which the RemoteDesktop portal,
  version 2, hands over; the first start asks the user twice (remote desktop, and the keyboard
  shortcuts of the GlobalShortcuts portal), later starts not at all; Ctrl+F11 and Ctrl+F12 come
  through that portal.

Key presses and pointer moves go through mutter's own input pipeline, since headless mutter has
no input devices of its own."""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import threading
import time
import unittest

from desktops import (BOX_TITLE as TITLE, App, CountedRunTests, DESIGN_TITLE, DesktopTestCase,
                      EVDEV_BUTTONS)
from harness import Installed, check_spread, stored, wait_until
from wayland_harness import GnomeShell

BINARY = os.environ.get("TAPMINT_BINARY", "")
GNOME48_ROOT = os.environ.get("TAPMINT_GNOME48_ROOT", "/var/cache/tapmint/trixie-gnome48")
# A run of right-button double clicks that ends by itself with its sixth click.
FORKY_ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")
PORTABLE = os.path.join(os.environ.get("TAPMINT_DIST", ""),
                        f"tapmint-{os.environ.get('TAPMINT_VERSION', '')}-linux-x86_64.tar.gz")
# A point of the maximized click target that neither tapmint's window nor the desktop's dialogs
# (both in the middle) cover.
TARGET_POINT = (1000, 700)
# The WM classes of the desktop's questions: its portal's dialogs, and GNOME Settings' for
# shortcuts.
DIALOG_CLASSES = "portal|GlobalShortcutsProvider"
SHORTCUTS_DIALOG = "GlobalShortcutsProvider"


class GnomeSession(DesktopTestCase):
    """A GNOME Shell session and what a user does in it; each test starts tapmint anew. Keys, the
    pointer and the marker go through mutter's own remote desktop calls."""

    SYSTEM_ROOT = None
    # Services of the session bus beside the portals: on GNOME 48, the shortcuts dialog and
    # dconf, which keeps what the user allowed, and on GNOME 43 the custom shortcuts.
    SERVICES = ("ca.desrt.dconf",)
    NAME = "GNOME 43"
    # Whether the hot keys are custom shortcuts of GNOME's keyboard settings that run the two
    # commands (GNOME 43), not the GlobalShortcuts portal's (GNOME 48).
    CUSTOM_SHORTCUTS = True
    # The time from the key to tapmint: a command loads Qt and connects to the bus first.
    KEY_LATENCY = 0.25

    def open_session(self):
        self.shell = GnomeShell(self.SYSTEM_ROOT, self.SERVICES)
        try:
            if self.CUSTOM_SHORTCUTS:
                self.shell.bind_custom_shortcuts([
                    ("Tapmint start", "<Control>F11", f"{BINARY} --start"),
                    ("Tapmint stop", "<Control>F12", f"{BINARY} --stop")])
            self.target = self.shell.start_target()
        except BaseException:
            self.shell.close()
            raise
        # The buttons that reach mutter through its own remote desktop calls (the portal's
        # NotifyPointerButton, version 1): what the desktop took, without libei.
        self.monitor = self.shell.spawn(
            ["dbus-monitor", "--session", "type='method_call',interface="
             "'org.gnome.Mutter.RemoteDesktop.Session',member='NotifyPointerButton'"],
            stdout=subprocess.PIPE, text=True)
        self.monitored = []
        threading.Thread(target=self._read_monitor, args=(self.monitor, self.monitored),
                         daemon=True).start()

    @staticmethod
    def _read_monitor(monitor, monitored):
        for line in monitor.stdout:
            if line.strip() == "boolean true":
                monitored.append(time.monotonic())

    def desktop_presses(self):
        """The presses that mutter was given through its remote desktop calls, the test's own
        markers, which take the same calls, left out."""
        return len(self.monitored) - getattr(self, "markers_sent", 0)

    def launch(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.shell.spawn([app.path], stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, process)
        return process

    def dialogs(self):
        """The desktop's questions on screen as (pid, title, class), the topmost last."""
        return [w for w in self.shell.windows() if re.search(DIALOG_CLASSES, w[2] or "")]

    def answer_dialogs(self, expected, approve=True):
        """Answers the desktop's questions of a start as the user would, the topmost first, and
        checks that `expected` came and no more. `approve`: yes or no to all, or a function of
        the dialog that says which."""
        for answered in range(expected):
            if not wait_until(self.dialogs, 20):
                raise AssertionError(f"{answered} of {expected} questions came: "
                                     f"{self.shell.windows()}")
            dialog = self.dialogs()[-1]
            time.sleep(1.0)  # the user reads it
            self.answer(dialog, approve(dialog) if callable(approve) else approve)
            if not wait_until(lambda: dialog[1] not in [w[1] for w in self.dialogs()], 5):
                raise AssertionError(f"the dialog stayed: {self.shell.windows()}")
        time.sleep(1.0)
        self.assertEqual(self.dialogs(), [])

    def answer(self, dialog, approve):
        """By keys, one a moment, as a user types them: GTK moves the focus on its next frame."""
        if not approve:
            keys = [("escape",)]
        elif SHORTCUTS_DIALOG in dialog[2]:
            keys = [("alt", "a")]  # "Add"
        else:  # to "Allow remote interaction", turn it on, "Share"
            keys = [("tab",), ("space",), ("alt", "s")]
        for key in keys:
            self.focus_dialog(dialog[1])
            self.shell.key(*key)
            time.sleep(0.3)

    def focus_dialog(self, title):
        """The dialog has no parent window that the shell knows of, so tapmint's own window,
        coming up at the same moment, may take the focus from it: the user clicks it again."""
        self.shell.leave_overview()
        focused = wait_until(lambda: self.shell.eval(
            "let d = global.get_window_actors().map(a => a.meta_window).filter(w => "
            f"w.get_title() == {title!r}).pop(); "
            "if (d && !d.has_focus()) d.activate(global.get_current_time()); "
            "d ? d.has_focus() : false"), 5)
        if not focused:
            raise AssertionError(f"the dialog does not take the focus: {self.shell.windows()}")
        # A dialog that has just come up or got the focus drops the first key it is sent; a
        # Shift alone does nothing in it.
        self.shell.key("shift")
        time.sleep(0.2)

    # The questions at a start when none is named.
    LATER_DIALOGS = 0

    def open_app(self, settings=None, dialogs=None):
        process = self.launch(settings)
        self.answer_dialogs(self.LATER_DIALOGS if dialogs is None else dialogs)
        self.wait_window(process.pid, DESIGN_TITLE)
        self.shell.move_pointer(*TARGET_POINT)
        return App(None, process)

    def start(self, settings=None, dialogs=None):
        return self.open_app(settings, dialogs).process

    def wait_window(self, pid, title, timeout=20):
        if not wait_until(lambda: title in [w[1] for w in self.shell.windows(pid)], timeout):
            raise AssertionError(f"no window {title!r} of {pid}: {self.shell.windows()}")

    def end(self, process):
        if process.poll() is None:
            self.shell.close_windows(process.pid)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def title(self, app):
        """The title of the program's first window, of an App, a process or a pid."""
        titles = [w[1] for w in self.shell.windows(getattr(app, "pid", app))]
        return titles[0] if titles else None

    def hot_key(self, name):
        """Ctrl+F11 ("start") or Ctrl+F12 ("stop"); returns the time just before it."""
        return self.shell.key("ctrl", "F11" if name == "start" else "F12")

    def hold_hot_key(self, seconds):
        return self.shell.hold(seconds, "ctrl", "F11")

    def screen(self):
        return f"pointer at {self.shell.pointer()}, windows {self.shell.windows()}"

    def send_marker(self, button):
        self.markers_sent = getattr(self, "markers_sent", 0) + 1
        # Put where it stands again: a window that came and went under the pointer may have left
        # mutter without a window for it until the pointer moves.
        self.shell.move_pointer(*self.shell.pointer())
        self.shell.click(EVDEV_BUTTONS[button])

    def close_app(self, app):
        self.shell.close_windows(app.pid)
        return app.process.wait(5)

    def check_counted_run(self, app, rate, seconds, button=1):
        """The shared check, and the way the clicks took to mutter."""
        with self.target.lock:
            self.target.events.clear()
        desktop_before = self.desktop_presses()
        started, presses = super().check_counted_run(app, rate, seconds, button)
        self.check_way(len(presses), self.desktop_presses() - desktop_before)
        return started, presses

    def check_way(self, received, passed_to_mutter):
        """How the clicks reached mutter."""


class GnomeTests(CountedRunTests, GnomeSession):
    """The tests of every GNOME, with one shell for the class, in which the user has answered
    the first start's questions."""

    # The questions at a start after the first.
    LATER_DIALOGS = 1

    @classmethod
    def setUpClass(cls):
        session = cls.__new__(cls)
        session.open_session()
        for name in ("shell", "target", "monitor", "monitored"):
            setattr(cls, name, getattr(session, name))

    @classmethod
    def tearDownClass(cls):
        cls.shell.close()

    def setUp(self):
        with self.target.lock:
            self.target.events.clear()

    def test_middle_clicks_with_a_spread_keep_their_mean_rate(self):
        process = self.start(stored("20") + "[Options]\nButton=Middle\nVariation=50\n")
        self.hot_key("start")
        time.sleep(3.0)
        stopped = self.hot_key("stop")
        self.marker_after(stopped + self.KEY_LATENCY + 0.5, button=1)
        presses = self.target.presses(2)
        self.assertEqual(len(self.target.presses(1)), 1)  # the marker
        check_spread(self, presses, 0.050)  # 25 to 75 ms, drawn anew each time
        self.assertTrue(wait_until(lambda: self.title(process.pid) == str(len(presses)), 3),
                        (self.title(process.pid), len(presses)))
        self.end(process)

    def test_stop_within_200ms_of_start_gives_the_pending_click_only(self):
        process = self.start()
        started = time.monotonic()
        self.hot_key("start")
        if self.CUSTOM_SHORTCUTS:
            # Each key runs a command of its own, and two that start together may reach tapmint
            # in either order: the second key comes a moment later, still well within the tick.
            time.sleep(0.08)
        self.hot_key("stop")
        if time.monotonic() - started > 0.18:
            self.skipTest("the keys took longer than the first tick's 200 ms on this machine")
        self.marker_after(started + self.KEY_LATENCY + 1.0)
        self.assertEqual(len(self.target.presses()), 1)
        self.assertTrue(wait_until(lambda: self.title(process.pid) == "1", 3))

    def test_second_instance_warns_twice_and_the_keys_reach_the_first(self):
        first = self.start()
        second = self.launch()
        for _ in range(2):
            self.wait_window(second.pid, TITLE)
            self.shell.close_windows(second.pid)
            wait_until(lambda: TITLE not in [w[1] for w in self.shell.windows(second.pid)], 5)
        self.answer_dialogs(self.LATER_DIALOGS)
        self.wait_window(second.pid, DESIGN_TITLE)
        self.shell.move_pointer(*TARGET_POINT)
        self.run_for(0.5)
        clicks = len(self.target.presses())
        self.assertGreaterEqual(clicks, 3)
        self.assertTrue(wait_until(lambda: self.title(first.pid) == str(clicks), 3))
        self.assertEqual(self.title(second.pid), DESIGN_TITLE)

    def test_closing_ends_with_zero(self):
        process = self.start()
        self.shell.close_windows(process.pid)
        self.assertEqual(process.wait(5), 0)


class Gnome43Test(GnomeTests, unittest.TestCase):
    def check_way(self, received, passed_to_mutter):
        """Each click reaches mutter as two NotifyPointerButton calls through the portal: the
        target received every one that mutter was given."""
        print(f"{self.NAME}: {passed_to_mutter} clicks passed to mutter, {received} received")
        self.assertEqual(passed_to_mutter, received)

    def test_refused_permission_shows_one_error_box_and_counts_no_click(self):
        process = self.launch()
        self.answer_dialogs(1, approve=False)
        self.wait_window(process.pid, TITLE)
        self.run_for(0.5)
        self.assertEqual(self.target.presses(), [])
        self.assertEqual(sorted(w[1] for w in self.shell.windows(process.pid)),
                         sorted([DESIGN_TITLE, TITLE]))


class Gnome48:
    SYSTEM_ROOT = GNOME48_ROOT
    SERVICES = ("org.gnome.Settings.GlobalShortcutsProvider", "ca.desrt.dconf")
    NAME = "GNOME 48"
    CUSTOM_SHORTCUTS = False
    KEY_LATENCY = 0.1

    def check_way(self, received, passed_to_mutter):
        """The clicks went through libei: no NotifyPointerButton call reached mutter."""
        self.assertEqual(passed_to_mutter, 0)


class Gnome50(Gnome48):
    SYSTEM_ROOT = FORKY_ROOT
    NAME = "GNOME 50"


class Gnome48Test(Gnome48, GnomeTests, unittest.TestCase):
    LATER_DIALOGS = 0

    @classmethod
    def setUpClass(cls):
        if not os.path.isdir(cls.SYSTEM_ROOT):
            raise unittest.SkipTest(f"no {cls.NAME} root at {cls.SYSTEM_ROOT}")
        super().setUpClass()
        # The user's first start, which answers both questions for every later one.
        first = cls("test_closing_ends_with_zero")
        try:
            process = first.launch()
            first.answer_dialogs(2)
            first.wait_window(process.pid, DESIGN_TITLE)
        except BaseException:
            first.doCleanups()
            cls.shell.close()  # no tearDownClass follows a failed setUpClass
            raise
        first.doCleanups()


    def test_a_held_start_key_clicks_until_let_go(self):
        process = self.start(stored("20") + "[Options]\nHoldToClick=1\n")
        down, up = self.hold_hot_key(2.0)
        self.marker_after(up + self.KEY_LATENCY + 0.5)
        presses = self.target.presses()
        print(f"{self.NAME} held 2 s at rate 20: {len(presses)} clicks, the first "
              f"{presses[0] - down:+.3f} s after the press, the last {presses[-1] - up:+.3f} s "
              f"after the let-go; intervals (ms) "
              f"{[round((b - a) * 1000) for a, b in zip(presses, presses[1:])]}"
              if presses else "no clicks")
        self.assertGreater(len(presses), 15)
        self.assertGreater(presses[-1], down + 1.5)
        # The let-go stops the run as the stop key would: the pending tick may still click.
        self.assertLess(presses[-1], up + 0.5)
        self.end(process)


class Gnome48FirstStartTest(Gnome48, GnomeSession, unittest.TestCase):
    """What a new user sees, each test in a new session."""

    def setUp(self):
        if not os.path.isdir(self.SYSTEM_ROOT):
            self.skipTest(f"no {self.NAME} root at {self.SYSTEM_ROOT}")
        self.open_session()
        self.addCleanup(lambda: self.shell.close())  # the last session of the test

    def test_first_start_asks_twice_and_the_next_start_never(self):
        for start, questions in enumerate((2, 0)):
            with self.subTest(start=start + 1):
                process = self.start(stored("100"), dialogs=questions)
                self.check_counted_run(process, 100, 1.0)
                self.end(process)

    def test_refusing_either_question_shows_its_box_and_counts_no_click(self):
        # A refused remote desktop: one box beside the window. Refused shortcuts: the two boxes of
        # keys that could not be had, "1 failed!" and "2 failed!", one after the other before the
        # window comes up.
        for refused in ("remote desktop", "shortcuts"):
            with self.subTest(refused=refused):
                if refused == "shortcuts":  # a new user again
                    self.shell.close()
                    self.open_session()
                process = self.launch()
                self.answer_dialogs(2, approve=lambda dialog: (
                    SHORTCUTS_DIALOG in dialog[2]) == (refused != "shortcuts"))
                if refused == "shortcuts":
                    for _ in range(2):
                        self.wait_window(process.pid, TITLE)
                        self.shell.close_windows(process.pid)
                        wait_until(lambda: TITLE not in [
                            w[1] for w in self.shell.windows(process.pid)], 5)
                    shown = [DESIGN_TITLE]
                else:
                    self.wait_window(process.pid, TITLE)
                    shown = [DESIGN_TITLE, TITLE]
                    # The desktop may put either question first. A refusal that comes while
                    # the start waits for the keys has its box up before the window, which
                    # comes once the box is closed.
                    time.sleep(1.0)
                    if DESIGN_TITLE not in [w[1] for w in self.shell.windows(process.pid)]:
                        self.shell.close_windows(process.pid)
                        shown = [DESIGN_TITLE]
                self.wait_window(process.pid, DESIGN_TITLE)
                self.assertEqual(sorted(w[1] for w in self.shell.windows(process.pid)),
                                 sorted(shown))
                self.shell.move_pointer(*TARGET_POINT)
                self.run_for(0.5)
                self.assertEqual(self.target.presses(), [])
                self.assertEqual(self.title(process.pid), DESIGN_TITLE)
                self.end(process)



class Gnome50Test(Gnome50, Gnome48Test):
    pass


class Gnome50FirstStartTest(Gnome50, Gnome48FirstStartTest):
    def entries(self):
        return os.path.join(self.shell.env["XDG_DATA_HOME"], "applications")

    def portable_copy(self):
        """The portable archive unpacked into a folder of its own, as a user has it, with the
        rate 100 stored beside it; a copy of the build where no archive was made. Returns the
        folder."""
        top = tempfile.mkdtemp(prefix="tapmint-portable-")
        self.addCleanup(shutil.rmtree, top, True)
        if os.path.isfile(PORTABLE):
            with tarfile.open(PORTABLE) as archive:
                archive.extractall(top)
            folder = os.path.join(top, os.listdir(top)[0])
        else:
            folder = os.path.join(top, "tapmint")
            os.mkdir(folder)
            shutil.copy2(BINARY, folder)
        os.chmod(top, 0o755)
        with open(os.path.join(folder, "Tapmint.INI"), "w") as file:
            file.write(stored("100"))
        return folder

    def test_a_copy_without_a_desktop_entry_writes_its_own_and_is_asked_once(self):
        # As a portable copy runs: no desktop entry for the application id anywhere. Tapmint
        # writes its own, so the portal takes the id; it asks twice, then never, also once the
        # folder has moved, and the entry follows the folder.
        entry = os.path.join(self.entries(), "org.tapmint.Tapmint.desktop")
        os.remove(entry)
        folder = self.portable_copy()
        moved = folder + " moved"
        for start, (place, questions) in enumerate(((folder, 2), (folder, 0), (moved, 0))):
            with self.subTest(start=start + 1, folder=place):
                if not os.path.isdir(place):
                    os.rename(folder, place)
                program = os.path.join(place, "tapmint")
                process = self.shell.spawn([program], stderr=subprocess.DEVNULL)
                try:
                    self.answer_dialogs(questions)
                    self.wait_window(process.pid, DESIGN_TITLE)
                    self.assertEqual([w[1] for w in self.shell.windows(process.pid)],
                                     [DESIGN_TITLE])  # no box
                    # GNOME draws no frames: Qt draws the title bar, which shows the count.
                    # The archive's own decoration, or the root's where no archive was made.
                    with open(f"/proc/{process.pid}/maps") as maps:
                        self.assertIn("libbradient.so" if os.path.isfile(PORTABLE) else
                                      "/wayland-decoration-client/", maps.read())
                    self.shell.move_pointer(*TARGET_POINT)
                    self.check_counted_run(process, 100, 1.0)
                finally:
                    self.end(process)
                with open(entry, encoding="utf-8") as file:
                    text = file.read()
                exec_line = f'Exec="{program}"' if " " in program else f"Exec={program}"
                self.assertIn(exec_line + "\n", text)
        shutil.rmtree(moved, ignore_errors=True)

    def test_an_application_id_the_portal_refuses_gives_the_key_boxes_and_a_line(self):
        # Without a desktop entry, and with none that Tapmint could write (the user's folder of
        # entries is no folder), the portal takes no application id, and GNOME binds no shortcut
        # for a program that it knows by none: the keys' two boxes come, and standard error says
        # why, rather than a window whose keys never work.
        shutil.rmtree(self.entries())
        with open(self.entries(), "w") as file:
            file.write("no folder")
        app = Installed(BINARY, "tapmint")
        self.addCleanup(app.remove)
        process = self.shell.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, process)
        for _ in range(2):
            self.wait_window(process.pid, TITLE)
            self.shell.close_windows(process.pid)
            wait_until(lambda: TITLE not in [w[1] for w in self.shell.windows(process.pid)], 5)
        self.wait_window(process.pid, DESIGN_TITLE)
        self.end(process)
        lines = [line for line in process.stderr.read().splitlines()
                 if line.startswith("tapmint:")]
        self.assertTrue(any("application id" in line for line in lines), lines)
        self.assertTrue(any("keyboard shortcuts" in line for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
