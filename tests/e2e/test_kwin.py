"""End-to-end tests of the Linux build in a Wayland session of KDE Plasma's KWin: the real tapmint,
natively on Wayland, with its hot keys from the GlobalShortcuts portal and its clicks through the
RemoteDesktop portal; key presses go through KWin's own input pipeline."""

import os
import signal
import subprocess
import time
import unittest

from desktops import (BOX_TITLE as TITLE, App, CountedRunTests, DESIGN_TITLE, DesktopTestCase,
                      EVDEV_BUTTONS)
from harness import Installed, median_interval, stored, wait_until
from wayland_harness import KWin

BINARY = os.environ.get("TAPMINT_BINARY", "")
KEY_CTRL, KEY_F11, KEY_F12 = 29, 87, 88  # evdev codes


def shown(caption):
    """A window's caption without the " <2>" that KWin adds to the second of two equal ones."""
    head, _, number = caption.rpartition(" <")
    return head if head and number.endswith(">") and number[:-1].isdigit() else caption


class KWinSession(DesktopTestCase):
    """One KWin per test: KDE keeps the shortcuts that it gave per HOME, and every test starts
    as a first start. Keys, the pointer and the marker go through KWin's own input pipeline."""

    # The key helper's start, KWin and the portal's signal, on a loaded machine.
    KEY_LATENCY = 0.25

    # A Debian root with a newer Plasma to run the session in; the machine's own when None.
    SYSTEM_ROOT = None
    # Whether the session has Tapmint's desktop entry installed, as the package installs it.
    TAPMINT_ENTRY = True

    def setUp(self):
        self.kwin = KWin(self.SYSTEM_ROOT, tapmint_entry=self.TAPMINT_ENTRY)
        self.addCleanup(self.kwin.close)
        self.target = self.kwin.start_target()
        self.unanswered = (0, 0)  # see check_counted

    def open_app(self, settings=None):
        process = self.launch(settings)
        self.answer_questions(process)
        self.wait_window(process.pid, DESIGN_TITLE)
        self.point_at_target(process.pid)
        return App(None, process)

    def start(self, settings=None):
        return self.open_app(settings).process

    def hot_key(self, action):
        return self.kwin.key(KEY_CTRL, {"start": KEY_F11, "stop": KEY_F12}[action])

    def hold_hot_key(self, seconds):
        return self.kwin.hold(seconds, KEY_CTRL, KEY_F11)

    def screen(self):
        return f"windows {self.kwin.windows()}"

    def send_marker(self, button):
        self.kwin.click(EVDEV_BUTTONS[button])

    def close_app(self, app):
        self.kwin.close_windows(app.pid)
        return app.process.wait(5)

    def launch(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.kwin.spawn([app.path], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, process)
        return process

    def answer_questions(self, process):
        """Answers the desktop's questions of a start as the user would; this desktop asks
        none."""

    def wait_window(self, pid, caption, timeout=20):
        found = wait_until(lambda: [w for w in self.kwin.windows(pid) if shown(w[5]) == caption],
                           timeout)
        if not found:
            raise AssertionError(f"no window {caption!r} of {pid}: {self.kwin.windows()}")
        return found[0]

    def point_at_target(self, *others):
        """Puts the pointer on a point of the target that no window of `others` covers."""
        windows = self.kwin.windows()
        target = [w for w in windows if w[0] == self.target.process.pid][0]
        covered = [w for w in windows if w[0] in others]
        for dx in range(20, target[3] - 20, 40):
            for dy in range(20, target[4] - 20, 40):
                x, y = target[1] + dx, target[2] + dy
                if not any(w[1] <= x < w[1] + w[3] and w[2] <= y < w[2] + w[4] for w in covered):
                    self.kwin.move_pointer(x, y)
                    return
        raise AssertionError("the target is covered")

    def end(self, process):
        if process.poll() is None:
            self.kwin.close_windows(process.pid)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def title(self, app):
        """The caption of the program's first window, of an App, a process or a pid."""
        names = [shown(w[5]) for w in self.kwin.windows(getattr(app, "pid", app))]
        return names[0] if names else None


class KWinTest(CountedRunTests, KWinSession):
    NAME = "KWin 5.27"

    def test_a_held_start_key_clicks_until_let_go_and_each_press_is_held(self):
        # The portal reports the shortcut's release (Deactivated); each press is held for 20 ms
        # through the portal's separate press and release calls (libei's from Plasma 6 on), on
        # an interval of 50 ms.
        process = self.start(stored("10") +
                             "[Options]\nHoldToClick=1\nPressTime=20\nInterval=50\n")
        down, up = self.hold_hot_key(2.0)
        self.marker_after(up + self.KEY_LATENCY + 0.5)
        presses, releases = self.target.presses(), self.target.releases()
        held = [b - a for a, b in zip(presses, releases)]
        print(f"{type(self).__name__} held 2 s at Interval=50: {len(presses)} clicks, held "
              f"{min(held) * 1000:.1f} to {max(held) * 1000:.1f} ms")
        self.assertGreater(len(presses), 15)
        self.assertGreater(presses[-1], down + 1.5)  # on through the whole hold
        self.assertLess(presses[-1], up + 0.5)       # and ended by the release
        self.assertAlmostEqual(median_interval(presses), 0.050, delta=0.01)  # the interval's
        self.assertEqual(len(releases), len(presses))
        # Each press and release goes through a portal call of its own, whose way varies: the
        # hold as the target sees it varies with it. The last press is cut short by the let-go.
        middle = sorted(held[:-1])[len(held[:-1]) // 2]
        self.assertAlmostEqual(middle, 0.020, delta=0.005, msg=held)
        self.assertTrue(wait_until(lambda: self.title(process.pid) == str(len(presses)), 5),
                        (self.title(process.pid), len(presses)))

    def activate_target(self):
        """The target takes the keyboard, as a click on it would give it."""
        self.kwin.on_windows(f"c.pid == {self.target.process.pid}",
                             "if (workspace.activeWindow !== undefined) workspace.activeWindow = c;"
                             " else workspace.activeClient = c")

    def test_a_key_reaches_the_focused_window_through_the_desktop(self):
        key_e, key_x, control = 18, 45, 0x4  # evdev codes; the keymap's Control bit
        process = self.start(stored("20") + "[Options]\nKey=E\n")
        self.activate_target()
        with self.target.lock:
            self.target.keys.clear()
        self.kwin.key(KEY_CTRL, KEY_F11)
        self.assertTrue(wait_until(lambda: len(self.target.key_events(key_e)) >= 10, 15),
                        "no keys")
        stopped = self.kwin.key(KEY_CTRL, KEY_F12)
        # The test's own x, typed once the stop has long arrived: no E of Tapmint's after it.
        time.sleep(max(0.0, stopped + 1.0 - time.monotonic()))
        self.kwin.key(key_x)
        self.assertTrue(wait_until(lambda: self.target.key_events(key_x), 10), "marker unseen")
        marker = self.target.key_events(key_x)[0][2]
        downs = [k for k in self.target.key_events(key_e) if k[0] == "keydown"]
        ups = [k for k in self.target.key_events(key_e) if k[0] == "keyup"]
        print(f"{type(self).__name__} Key=E: {len(downs)} presses")
        self.assertEqual(len(downs), len(ups))
        self.assertEqual([k for k in downs if k[3] & control], [])
        self.assertLess(downs[-1][2], marker)
        self.assertTrue(wait_until(lambda: self.title(process.pid) == str(len(downs)), 5),
                        (self.title(process.pid), len(downs)))
        self.assertEqual(self.target.presses(), [])

    def test_a_sequence_of_a_key_step_and_a_click_step(self):
        process = self.start(stored("20") + self.KEY_AND_CLICK_SEQUENCE)
        self.activate_target()
        with self.target.lock:
            self.target.keys.clear()
        self.kwin.key(KEY_CTRL, KEY_F11)
        self.assertTrue(wait_until(lambda: self.title(process.pid) == "9", 20),
                        self.title(process.pid))
        self.check_key_and_click_sequence(18)  # E's evdev code

    def test_second_instance_warns_twice_and_the_first_keeps_its_keys(self):
        first = self.start()
        second = self.kwin.spawn([BINARY], stderr=subprocess.PIPE, text=True)
        self.addCleanup(self.end, second)
        for _ in range(2):
            self.wait_window(second.pid, TITLE)
            self.kwin.close_windows(second.pid)
            wait_until(lambda: not self.kwin.windows(second.pid), 5)
        self.wait_window(second.pid, DESIGN_TITLE)
        self.point_at_target(first.pid, second.pid)
        self.run_for(0.5)
        clicks = len(self.target.presses())
        self.assertGreaterEqual(clicks, 3)
        self.assertTrue(wait_until(lambda: self.title(first.pid) == str(clicks), 3))
        self.assertEqual(self.title(second.pid), DESIGN_TITLE)

    def captions(self, pid):
        return [shown(w[5]) for w in self.kwin.windows(pid)]

    def check_counted(self, pid, lost=False):
        """The clicks have stopped, and the main window's title equals the clicks received.

        A portal or connection that is lost during the run (`lost`) may leave one click
        received but never answered, which is not counted: the window got its press and release
        and the answer to the release never came, or it got the press and the answer never came,
        so no release followed. Each loss may add one such click, never more; later runs must
        count every click again. The title never counts more than the window received."""
        presses = len(self.target.presses())
        if lost:
            # KWin may keep the lost connection's button down, and take the test's own click
            # with it: the sentinel is the program's answer to a stop, which comes from its
            # event loop once every tick before it has run.
            time.sleep(0.5)
            subprocess.run([BINARY, "--stop"], env=self.kwin.env, timeout=30)
        else:
            self.marker_after(time.monotonic() + 0.5)
        self.assertEqual(len(self.target.presses()), presses, "the run goes on")
        # (received but not counted, pressed but not released) so far
        counted_not, released_not = self.unanswered

        def settled(gaps):
            releases = len(self.target.releases())
            captions = self.captions(pid)
            return [(uncounted, unreleased) for uncounted, unreleased in gaps
                    if releases == presses - unreleased
                    and str(releases - uncounted) in captions]

        found = wait_until(lambda: settled([self.unanswered]), 3)
        if not found and lost:
            # Only now: the last answers of a lost connection may come late (Tapmint waits a
            # second for them), and a title one short until then is no click left unanswered.
            found = settled([(counted_not + 1, released_not), (counted_not, released_not + 1)])
        self.assertTrue(found, (self.captions(pid), presses, len(self.target.releases()),
                                self.unanswered))
        self.unanswered = found[0]
        return presses

    def test_portal_killed_during_a_run_stops_it_with_one_box_and_comes_back(self):
        self.kwin.start_portal_on_demand()
        process = self.start(stored("50"))
        portal = "org.freedesktop.portal.Desktop"
        for again in range(2):
            with self.subTest(again=again):
                self.kwin.key(KEY_CTRL, KEY_F11)
                time.sleep(1.5)
                os.kill(self.kwin.bus_owner_pid(portal), signal.SIGKILL)
                self.wait_window(process.pid, TITLE, timeout=10)
                time.sleep(0.5)
                presses = self.check_counted(process.pid, lost=True)
                self.assertGreaterEqual(presses, 20)
                self.assertEqual(self.captions(process.pid).count(TITLE), 1)
                self.kwin.close_window(process.pid, TITLE)
                self.assertTrue(wait_until(lambda: TITLE not in self.captions(process.pid), 5))
                # The portal back: started by D-Bus for another program's call the first time,
                # by Tapmint's own start command the second.
                if again == 0:
                    self.kwin.run(["gdbus", "introspect", "--session", "--dest", portal,
                                   "--object-path", "/org/freedesktop/portal/desktop"])
                    self.assertTrue(self.kwin.wait_bus_name(portal))
                    time.sleep(2.0)  # the keys and the session asked for anew
                    self.kwin.key(KEY_CTRL, KEY_F11)
                else:
                    subprocess.run([BINARY, "--start"], env=self.kwin.env, timeout=30)
                self.assertTrue(wait_until(lambda: len(self.target.presses()) >= presses + 10, 10),
                                len(self.target.presses()) - presses)
                # The stop key goes through the portal again, too.
                self.kwin.key(KEY_CTRL, KEY_F12)
                time.sleep(0.5)
                self.check_counted(process.pid)
                self.assertNotIn(TITLE, self.captions(process.pid))

    def test_closing_ends_with_zero(self):
        process = self.start()
        self.kwin.close_windows(process.pid)
        self.assertEqual(process.wait(5), 0)


class CopyWithoutEntryTest(KWinSession):
    """A copy run from a folder of its own in a session without Tapmint's desktop entry, as a new
    user starts the portable archive."""

    TAPMINT_ENTRY = False

    def test_the_first_click_follows_the_key_by_its_delay_and_no_entry_is_written(self):
        self.start(stored("100"))
        started = self.kwin.key(KEY_CTRL, KEY_F11)
        sent = self.kwin.key_sent
        time.sleep(0.5)
        self.kwin.key(KEY_CTRL, KEY_F12)
        time.sleep(0.5)
        presses = self.target.presses()
        self.assertTrue(presses)
        first = presses[0] - started
        print(f"KWin without an entry, first start: first click {first * 1000:.0f} ms after the "
              f"key, {(sent - started) * 1000:.0f} ms of it for KWin to take the key helper")
        # Due 200 ms after the key; a busy machine gets a second more.
        self.assertLess(first, 0.2 + 1.0)
        # This portal looks up no desktop entry, and a new one would only set KWin rebuilding its
        # application cache on the compositor's thread, just as the first keys come.
        entry = os.path.join(self.kwin.env["XDG_DATA_HOME"], "applications",
                             "org.tapmint.Tapmint.desktop")
        self.assertFalse(os.path.exists(entry))


class NoWayToClickTest(unittest.TestCase):
    def test_without_portals_one_box_says_so_and_nothing_is_counted(self):
        # KWin offers no wlroots virtual pointer, and this session has no portal either.
        kwin = KWin(portals=False)
        self.addCleanup(kwin.close)
        process = kwin.spawn([BINARY], stderr=subprocess.PIPE, text=True)
        found = wait_until(lambda: sorted(shown(w[5]) for w in kwin.windows(process.pid)) ==
                           [DESIGN_TITLE, TITLE], 20)
        self.assertTrue(found, kwin.windows(process.pid))
        # The command line still starts a run; its ticks click nothing and count nothing.
        subprocess.run([BINARY, "--start"], env=kwin.env, timeout=30)
        time.sleep(0.6)
        # The stop's answer comes from the program's event loop, after the ticks of the run.
        subprocess.run([BINARY, "--stop"], env=kwin.env, timeout=30)
        self.assertIn(DESIGN_TITLE, [shown(w[5]) for w in kwin.windows(process.pid)])
        self.assertEqual([shown(w[5]) for w in kwin.windows(process.pid)].count(TITLE), 1)
        kwin.close_windows(process.pid)
        wait_until(lambda: process.poll() is not None or not kwin.close_windows(process.pid), 5)
        self.assertEqual(process.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
