"""End-to-end tests under Wine of what real Windows adds: the click pair sent as one unit, hot
keys without auto-repeat, the timer resolution held only during a run, and a settings file that
keeps its attributes, waits for programs that hold it for a moment, and lives in deep folders."""

import os
import subprocess
import tempfile
import time
import unittest

from harness import WINE, Installed, intervals, stored, wait_until, wine_loader
from test_wine import BINARY, BOX_CLASS, DESIGN_TITLE, BUTTON_ID, SLIDER_ID, TSLABEL_ID, VK_NEXT, WineTest

RELAY_KEY = r"HKCU\Software\Wine\Debug"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WineInputTest(WineTest):
    def test_press_and_release_arrive_in_pairs(self):
        _, process, window = self.start(stored(100))
        self.run_for(0.8)
        kinds = [kind for kind, button, _ in sorted(self.target.events, key=lambda e: e[2])
                 if button == 1]
        self.assertGreaterEqual(len(kinds), 40)
        self.assertEqual(kinds, ["press", "release"] * (len(kinds) // 2))
        self.assertTrue(self.wait_title(window, str(len(kinds) // 2)))
        self.close_main(process, window)

    def wine_honours_norepeat(self):
        """Holds Ctrl+F10 over a probe that registered it with MOD_NOREPEAT; the number of hot key
        messages it saw, 1 where the flag is honoured."""
        probe = self.desktop.wine(os.path.join(self.desktop.win32_helpers, "norepeat_probe.exe"),
                                  "2500", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  text=True)
        self.assertEqual(probe.stdout.readline().strip(), "ready")
        time.sleep(0.5)
        self.desktop.xdotool("keydown", "ctrl+F10")
        time.sleep(1.0)
        self.desktop.xdotool("keyup", "F10", "ctrl")
        return int(probe.communicate(timeout=30)[0].strip())

    def test_held_start_key_gives_one_steady_run(self):
        hot_keys = self.wine_honours_norepeat()
        if hot_keys > 1:
            # Real Windows honours the flag; this Wine posts every auto-repeat all the same.
            self.skipTest(f"this Wine ignores MOD_NOREPEAT: {hot_keys} hot key messages for one "
                          "key held for a second")
        _, process, window = self.start(stored(100))
        held = time.monotonic()
        self.desktop.xdotool("keydown", "ctrl+F11")
        time.sleep(1.5)
        self.desktop.xdotool("keyup", "F11", "ctrl")
        released = time.monotonic()
        self.desktop.key("ctrl+F12")
        time.sleep(0.3)
        during = [t for t in self.target.presses() if t < released]
        gaps = intervals(during)
        print(f"held 1.5 s at rate 100: {len(during)} clicks, first after "
              f"{(during[0] - held) * 1000:.0f} ms, longest gap {max(gaps) * 1000:.1f} ms")
        self.assertTrue(0.12 <= during[0] - held <= 0.5, during[0] - held)
        self.assertGreaterEqual(len(during), 60)
        # Auto-repeat would restart the 200 ms countdown again and again.
        self.assertLessEqual(max(gaps), 0.030, [round(g * 1000) for g in gaps])
        self.close_main(process, window)

    def test_discrete_start_presses_still_restart_the_countdown(self):
        _, process, window = self.start()  # rate 10
        self.desktop.key("ctrl+F11")
        time.sleep(0.55)
        again = self.desktop.key("ctrl+F11")
        time.sleep(0.6)
        self.desktop.key("ctrl+F12")
        time.sleep(0.4)
        after = [t for t in self.target.presses() if t > again]
        self.assertTrue(0.15 <= after[0] - again <= 0.4, after[0] - again)
        self.close_main(process, window)


class WineTimerResolutionTest(WineTest):
    def relay_launch(self, app, log):
        subprocess.run([WINE, "reg", "add", RELAY_KEY, "/v", "RelayInclude", "/t", "REG_SZ", "/d",
                        "winmm.timeBeginPeriod;winmm.timeEndPeriod", "/f"],
                       env=self.desktop.env, capture_output=True, timeout=60, check=True)
        self.addCleanup(subprocess.run, [WINE, "reg", "delete", RELAY_KEY, "/v", "RelayInclude",
                                         "/f"], env=self.desktop.env, capture_output=True,
                        timeout=60)
        env = dict(self.desktop.env, WINEDEBUG="+relay")
        return self.desktop.wine(app.path, cwd=app.folder, env=env, stdout=subprocess.DEVNULL,
                                 stderr=log)

    def test_fine_resolution_only_while_a_run_is_on(self):
        app = self.install(stored(100))
        log_path = os.path.join(app.folder, "relay.log")
        with open(log_path, "wb") as log:
            process = self.relay_launch(app, log)
        window = self.main_window()

        def counts():
            with open(log_path, errors="replace") as log:
                text = log.read()
            return (text.count("Call winmm.timeBeginPeriod"), text.count("Call winmm.timeEndPeriod"))

        time.sleep(1.0)
        self.assertEqual(counts(), (0, 0))  # idle: the system's resolution is left alone
        self.run_for(0.4)
        self.assertEqual(counts(), (1, 1))  # the stopping tick gave it back
        self.desktop.key("ctrl+F11")
        time.sleep(0.4)
        self.assertEqual(counts(), (2, 1))
        self.close_main(process, window)  # closing during a run gives it back too
        self.assertEqual(counts(), (2, 2))


class WineSettingsFileTest(WineTest):
    def attrib(self, *args):
        result = subprocess.run([WINE, "attrib", *args], env=self.desktop.env,
                                capture_output=True, text=True, timeout=60)
        return result.stdout

    def confirm_after_raising_the_rate(self, window):
        self.desktop.inspector("key", self.child(window, SLIDER_ID)["hwnd"], str(VK_NEXT))
        self.assertTrue(wait_until(lambda: self.child(window, TSLABEL_ID)["text"] == "22", 5))

    def test_hidden_file_stays_hidden_after_confirm(self):
        app, process, window = self.start(stored(20, "\r\n"))
        self.attrib("+h", windows_path(app.ini))
        self.assertIn("H", self.attrib(windows_path(app.ini)).split("Z:")[0])
        self.confirm_after_raising_the_rate(window)
        self.desktop.inspector("click", self.child(window, BUTTON_ID)["hwnd"])
        self.assertTrue(wait_until(lambda: app.settings() == stored(22, "\r\n").encode(), 10),
                        app.settings())
        self.assertIn("H", self.attrib(windows_path(app.ini)).split("Z:")[0])
        self.assertEqual(sorted(os.listdir(app.folder)), ["Tapmint.INI", "Tapmint.exe"])
        self.close_main(process, window)

    def hold_and_confirm(self, app, window, milliseconds):
        holder = self.desktop.wine(
            os.path.join(self.desktop.win32_helpers, "hold_file.exe"), windows_path(app.ini),
            str(milliseconds), self.child(window, BUTTON_ID)["hwnd"], stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        output, errors = holder.communicate(timeout=60)
        self.assertEqual(holder.returncode, 0, errors)
        self.assertEqual(output.split(), ["held", "released"])

    def test_file_held_for_a_moment_is_written_after_it(self):
        app, process, window = self.start(stored(20, "\r\n"))
        self.confirm_after_raising_the_rate(window)
        self.hold_and_confirm(app, window, 100)
        self.assertTrue(wait_until(lambda: app.settings() == stored(22, "\r\n").encode(), 10),
                        app.settings())
        time.sleep(0.5)
        self.assertEqual(self.windows(BOX_CLASS), [])
        self.close_main(process, window)

    def test_file_held_for_long_gives_the_write_error_and_stays(self):
        app, process, window = self.start(stored(20, "\r\n"))
        self.confirm_after_raising_the_rate(window)
        self.hold_and_confirm(app, window, 2000)
        box, caption, text = self.box()
        self.assertEqual((caption, text), ("Tapmint", f"Unable to write to {windows_path(app.ini)}."))
        self.close_box(box)
        self.assertEqual(app.settings(), stored(20, "\r\n").encode())
        self.assertEqual(sorted(os.listdir(app.folder)), ["Tapmint.INI", "Tapmint.exe"])
        self.close_main(process, window)

    def test_deep_folder_works_or_gives_the_write_error(self):
        top = tempfile.mkdtemp(prefix="tapmint-deep-")
        self.addCleanup(subprocess.run, ["rm", "-rf", top])
        deep = top
        while len(windows_path(deep)) <= 300:
            deep = os.path.join(deep, "folder-" + "d" * 40)
        os.makedirs(deep)
        app = Installed(BINARY, "Tapmint.exe", stored(20, "\r\n"))
        self.addCleanup(app.remove)
        os.rename(app.path, os.path.join(deep, "Tapmint.exe"))
        app.folder, app.path, app.ini = deep, os.path.join(deep, "Tapmint.exe"), \
            os.path.join(deep, "Tapmint.INI")
        app.write_settings(stored(20, "\r\n"))
        process = self.launch(app)
        window = self.main_window()
        self.assertEqual(self.child(window, SLIDER_ID)["pos"], "20")
        self.confirm_after_raising_the_rate(window)
        self.desktop.inspector("click", self.child(window, BUTTON_ID)["hwnd"])

        def written_or_refused():
            if app.settings() == stored(22, "\r\n").encode():
                return "written"
            return "refused" if self.windows(BOX_CLASS) else None

        outcome = wait_until(written_or_refused, 10, interval=0.2)
        print(f"confirm in a folder of {len(windows_path(deep))} characters: {outcome}")
        self.assertIsNotNone(outcome)
        if outcome == "refused":
            box, caption, text = self.box()
            self.assertEqual(text, f"Unable to write to {windows_path(app.ini)}.")
            self.close_box(box)
        self.assertIsNone(process.poll())  # still running
        self.close_main(process, window)


if __name__ == "__main__":
    unittest.main()


# MSAA's roles (oleacc.h).
ROLE_CLIENT, ROLE_PUSHBUTTON, ROLE_SLIDER, ROLE_WINDOW = 0x0A, 0x2B, 0x33, 0x09
RATE_LABEL = "自动点击频率："


class WineAccessibilityTest(WineTest):
    """The window as a screen reader and voice control read it through Windows' accessibility,
    from another process: MSAA (oleacc's AccessibleObjectFromWindow) and UI Automation's core."""

    def read(self, mode, window):
        probe = os.path.join(self.desktop.win32_helpers, "msaa_probe.exe")
        result = subprocess.run([wine_loader(probe), probe, mode, window["hwnd"]],
                                env=self.desktop.env, capture_output=True, text=True, timeout=60)
        objects = {}
        for line in result.stdout.splitlines():
            head, _, rest = line.partition(" | ")
            words = head.split()
            fields = rest.split(" | ") if rest else []
            objects.setdefault(words[1].lower(), []).append(
                dict(kind=words[0], role=words[2], texts=fields))
        return objects

    def controls(self, window):
        """The children in z-order, with their classes, as the inspector lists them."""
        return [(c["hwnd"].lower(), c["cls"], c["text"]) for c in self.refreshed(window)["children"]]

    def test_msaa_names_the_window_and_every_control_and_reads_the_count(self):
        _, process, window = self.start(stored(40))
        objects = self.read("msaa", window)
        client = next(o for o in objects[window["hwnd"].lower()] if o["kind"] == "client")
        self.assertEqual(client["texts"][0], DESIGN_TITLE)
        names = {(cls, text): objects[hwnd][0]["texts"][0]
                 for hwnd, cls, text in self.controls(window)}
        self.assertEqual(names[("msctls_trackbar32", RATE_LABEL)], RATE_LABEL)
        self.assertEqual(names[("Button", "确 定")], "确 定")
        self.assertEqual(names[("Static", "次/秒")], "次/秒")
        # The rule of Windows names a control without text after the static just before it in
        # z-order; the tab order (slider, then button) is unchanged by that order.
        order = [cls for _, cls, _ in self.controls(window)]
        slider = order.index("msctls_trackbar32")
        self.assertEqual(self.controls(window)[slider - 1][1:], ("Static", RATE_LABEL))
        self.assertLess(slider, order.index("Button"))

        self.run_for(0.5)
        count = self.title(window)
        self.assertTrue(count.isdigit())
        client = next(o for o in self.read("msaa", window)[window["hwnd"].lower()]
                      if o["kind"] == "client")
        self.assertEqual(client["texts"][0], count)
        self.close_main(process, window)

    def test_the_keyboard_alone_moves_the_slider_and_presses_the_button(self):
        app, process, window = self.start(stored(40))
        self.desktop.focus(self.desktop.wait_window("^Pallimor"))
        # Tab to the button and Enter; back with Shift+Tab, and Space.
        for keys, rate in ((["Right", "Right", "Tab", "Return"], 60),
                           (["shift+Tab", "Left", "Tab", "space"], 50)):
            self.desktop.key(*keys)
            self.assertTrue(wait_until(lambda: app.settings() == stored(rate).encode(), 10),
                            f"{keys} did not store {rate}")
        self.close_main(process, window)

    def test_msaa_roles_values_and_default_actions(self):
        _, process, window = self.start(stored(40))
        objects = self.read("msaa", window)
        by_class = {cls: objects[hwnd][0] for hwnd, cls, _ in self.controls(window)}
        slider = by_class["msctls_trackbar32"]
        if int(slider["role"]) == ROLE_CLIENT:
            self.close_main(process, window)
            self.skipTest("the oleacc of this Wine gives every control its default client "
                          "object: no roles, values or default actions to read (the value with its unit is "
                          "shown by the unit tests of what Tapmint sets)")
        self.assertEqual(int(slider["role"]), ROLE_SLIDER)
        self.assertEqual(slider["texts"][1], "40 次/秒")
        button = by_class["Button"]
        self.assertEqual(int(button["role"]), ROLE_PUSHBUTTON)
        self.assertEqual(button["texts"][2], "Press")
        window_object = next(o for o in objects[window["hwnd"].lower()] if o["kind"] == "window")
        self.assertEqual((int(window_object["role"]), window_object["texts"][0]),
                         (ROLE_WINDOW, DESIGN_TITLE))
        self.close_main(process, window)

    def test_ui_automation_names_the_window_and_the_slider(self):
        _, process, window = self.start(stored(40))
        elements = self.read("uia", window)
        own = elements.get(window["hwnd"].lower(), [{}])[0]
        if own.get("role") == "none":
            self.close_main(process, window)
            self.skipTest("the UI Automation core of this Wine does not implement "
                          "UiaNodeFromHandle (E_NOTIMPL)")
        self.assertEqual(own["texts"][0], DESIGN_TITLE)
        slider = next(hwnd for hwnd, cls, _ in self.controls(window)
                      if cls == "msctls_trackbar32")
        self.assertEqual(elements[slider][0]["texts"][0], RATE_LABEL)
        self.close_main(process, window)
