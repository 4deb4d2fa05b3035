"""What assistive technology meets in the real tapmint: its window read through AT-SPI, as a
screen reader and voice control read it, on Xvfb and in a sway session. at-spi2-core's bus
launcher runs on the test's session bus as a desktop session starts it, and Qt's bridge is on
(QT_LINUX_ACCESSIBILITY_ALWAYS_ON, as when a screen reader runs)."""

import json
import os
import subprocess
import time
import unittest

from desktops import DESIGN_TITLE
from harness import Desktop, Installed, stored, wait_until
from wayland_harness import Sway, WaylandSession, require_root

BINARY = os.environ.get("TAPMINT_BINARY", "")
READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")
# pyatspi is Debian's, for the system's Python.
SYSTEM_PYTHON = "/usr/bin/python3"
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
RATE_LABEL = "自动点击频率："
BUTTON = "确 定"
UNIT = "次/秒"
FORKY_ROOT = os.environ.get("TAPMINT_FORKY_ROOT", "/var/cache/tapmint/forky")


def reader_missing(root=None):
    """Why the reader cannot run on the machine, or in the Debian root `root`; None if it can."""
    if not os.access(os.path.join(root or "/", BUS_LAUNCHER.lstrip("/")), os.X_OK):
        return "at-spi2-core's bus launcher is not installed"
    if root:
        found = os.path.isdir(os.path.join(root, "usr/lib/python3/dist-packages/pyatspi"))
    else:
        found = subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"],
                               capture_output=True).returncode == 0
    return None if found else "python3-pyatspi is not installed"


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def only(tree, role, name=None):
    found = [n for n in walk(tree) if n["role"] == role and (name is None or n["name"] == name)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} objects of role {role} named {name!r}")
    return found[0]


class AccessibleSession:
    """What both kinds of session give the tests: the bus launcher on their session bus, and the
    reader run as the session's programs run."""

    def start_accessibility(self):
        self.launcher = self.spawn([BUS_LAUNCHER, "--launch-immediately"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        if not self.wait_bus_name("org.a11y.Bus", 20):
            raise unittest.SkipTest("at-spi2-core's bus did not come up")

    def read(self, *args):
        result = self.run([SYSTEM_PYTHON, READER, *map(str, args)])
        if result.returncode != 0:
            raise AssertionError(f"reader {args}: {result.stderr}")
        return json.loads(result.stdout)

    def listen(self, pid, seconds):
        """Starts recording the program's events; the returned function waits for the list."""
        listener = self.spawn([SYSTEM_PYTHON, READER, "events", str(pid), str(seconds)],
                              stdout=subprocess.PIPE, text=True)
        if listener.stdout.readline().strip() != "listening":
            raise AssertionError("the event listener did not start")
        return lambda: json.loads(listener.communicate(timeout=seconds + 30)[0])


class X11Session(Desktop, AccessibleSession):
    """Xvfb with a session bus of its own."""

    def __init__(self):
        super().__init__()
        self.bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--print-address=1"], stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.stdout.readline().strip()
        self.start_accessibility()

    def run(self, argv, **kwargs):
        kwargs.setdefault("capture_output", True)
        kwargs.setdefault("text", True)
        kwargs.setdefault("timeout", 60)
        return subprocess.run(argv, env=self.env, **kwargs)

    # The Wayland sessions' own, which asks the bus through run() as this session's does.
    wait_bus_name = WaylandSession.wait_bus_name


class X11AccessibilityTest(unittest.TestCase):
    def setUp(self):
        missing = reader_missing()
        if missing:
            self.skipTest(missing)
        self.session = X11Session()
        self.addCleanup(self.session.close)
        self.target = self.session.start_target()

    def start(self, settings=None):
        app = Installed(BINARY, "tapmint", settings)
        self.addCleanup(app.remove)
        process = self.session.spawn([app.path], cwd=app.folder, stderr=subprocess.DEVNULL)
        return app, process

    def main_window(self, process):
        window = self.session.wait_window("^Pallimor", pid=process.pid)
        self.session.focus(window)
        return window

    def tree(self, process):
        return self.session.read("tree", process.pid)

    def test_the_window_and_every_control_are_named(self):
        app, process = self.start(stored(40))
        self.main_window(process)
        tree = self.tree(process)
        frame = only(tree, "frame")
        self.assertEqual(frame["name"], DESIGN_TITLE)
        slider = only(tree, "slider")
        self.assertEqual(slider["name"], RATE_LABEL)
        self.assertIn(["labelled-by", [RATE_LABEL]], slider["relations"])
        self.assertEqual(only(tree, "label", RATE_LABEL)["relations"],
                         [["label-for", [RATE_LABEL]]])
        value = slider["value"]
        self.assertEqual((value["current"], value["min"], value["max"], value["step"]),
                         (40, 10, 100, 10))
        # Qt's AT-SPI bridge passes no value text on: the unit is the slider's description,
        # which a screen reader speaks after the value ("40", "次/秒").
        self.assertEqual(value.get("text", f"40 {UNIT}"), f"40 {UNIT}")
        self.assertEqual(slider["description"], UNIT)
        self.assertIn("focusable", slider["states"])
        button = only(tree, "push-button", BUTTON)
        self.assertIn("Press", button["actions"])
        self.assertIn("focusable", button["states"])
        labels = [n["name"] for n in walk(tree) if n["role"] == "label"]
        self.assertEqual(labels, ["起动热键：Ctrl+F11   中止热键：Ctrl+F12", RATE_LABEL, "40", UNIT])

    def test_the_options_menu_reads_as_a_menu_of_named_entries(self):
        # A screen reader meets a popup menu through the focus events of its entries: the
        # application lists no popup among its windows.
        _, process = self.start(stored(40) + "[Options]\nButton=Right\n")
        self.main_window(process)
        heard = self.session.listen(process.pid, 8)
        self.session.key("Menu")
        time.sleep(0.5)
        for key in ["Down"] * 12 + ["Up"] * 11 + ["Right", "Down", "Down"]:
            self.session.key(key)
            time.sleep(0.1)
        self.session.key("Escape", "Escape")
        entries = {(kind, name) for _, kind, name, _ in heard() if "menu" in kind}
        names = {name for _, name in entries}
        for name in ("鼠标按键", "双击", "点击指定次数后停止…", "间隔随机浮动",
                     "按住起动热键时点击", "点击间隔…", "按下时长…", "运行指定时间后停止…",
                     "起动延迟…", "设置起动热键（Ctrl+F11）…", "设置中止热键（Ctrl+F12）…",
                     "点击位置", "左键", "右键", "中键"):
            self.assertIn(name, names)

    def test_the_sequence_editor_and_its_step_box_name_every_control(self):
        _, process = self.start(stored(40))
        self.main_window(process)
        self.session.key("Menu")
        time.sleep(0.5)
        self.session.key("Up", "Return")
        self.session.focus(self.session.wait_window("^点击序列$", pid=process.pid))
        self.session.key("alt+a")
        self.session.wait_window("^序列步骤$", pid=process.pid)
        tree = self.tree(process)
        editor, box = only(tree, "dialog", "点击序列"), only(tree, "dialog", "序列步骤")
        controls = ("push-button", "spin-button", "check-box", "radio-button", "tree")
        # Each by its label without the access key's mark; a box of numbers by its label too.
        self.assertEqual(
            [n["name"] for n in walk(editor) if n["role"] in controls],
            ["点击序列", "添加…", "编辑…", "删除", "上移", "下移", "重复次数（0 为不停）：", "确定",
             "取消"])
        self.assertEqual(
            [n["name"] for n in walk(box) if n["role"] in controls],
            ["鼠标指针处", "固定位置", "X：", "Y：", "在屏幕上选择…", "随机偏移（像素）：",
             "设置键盘按键…", "双击", "按下时长（毫秒）：", "次数：", "之后按频率等待",
             "之后等待（毫秒）：", "确定", "取消"])
        for name in ("重复次数（0 为不停）：", "次数："):
            self.assertIn(["labelled-by", [name]], only(tree, "spin-button", name)["relations"])
        # Qt names a combo box on Linux by its value; the reader finds its label by the relation.
        self.assertIn(["labelled-by", ["按键："]], only(box, "combo-box")["relations"])
        # No label without text shown for a reader to stop at.
        self.assertNotIn("", [n["name"] for n in walk(tree)
                              if n["role"] == "label" and "showing" in n["states"]])

    def test_keys_and_the_readers_own_calls_set_and_store_the_rate(self):
        app, process = self.start(stored(40))
        self.main_window(process)
        # (how the user acts, the rate that follows)
        cases = [
            (lambda: self.session.key("Right", "Right"), 60),
            (lambda: self.session.key("Prior"), 58),
            (lambda: self.session.read("set-value", process.pid, "slider", 80), 80),
        ]
        for act, rate in cases:
            act()
            self.assertTrue(wait_until(
                lambda: only(self.tree(process), "slider")["value"]["current"] == rate, 5),
                f"the slider did not reach {rate}")
            self.assertEqual(only(self.tree(process), "label", str(rate))["name"], str(rate))
            self.assertTrue(self.session.read("action", process.pid, BUTTON, "Press")["done"])
            self.assertTrue(wait_until(lambda: app.settings() == stored(rate).encode(), 5),
                            f"pressing through AT-SPI did not store {rate}")
        # The keyboard alone: Tab to the button and Enter, back with Shift+Tab, Space.
        for keys, rate in ((["Right", "Tab", "Return"], 90), (["shift+Tab", "Left", "Tab",
                                                                 "space"], 80)):
            self.session.key(*keys)
            self.assertTrue(wait_until(lambda: app.settings() == stored(rate).encode(), 5),
                            f"{keys} did not store {rate}")

    def test_tab_walks_slider_and_button_and_the_focus_is_drawn(self):
        _, process = self.start()
        window = self.main_window(process)

        def focused():
            return [n["role"] for n in walk(self.tree(process)) if "focused" in n["states"]]

        def picture():
            return subprocess.run(["import", "-window", window, "rgb:-"], env=self.session.env,
                                  capture_output=True, timeout=30).stdout

        self.assertTrue(wait_until(lambda: focused() == ["slider"], 5))
        on_slider = picture()
        self.session.key("Tab")
        self.assertTrue(wait_until(lambda: focused() == ["push-button"], 5))
        on_button = picture()
        self.session.key("Tab")
        self.assertTrue(wait_until(lambda: focused() == ["slider"], 5))
        back_on_slider = picture()

        def pixels_apart(a, b):
            return sum(a[i:i + 3] != b[i:i + 3] for i in range(0, min(len(a), len(b)), 3))

        # The focus is drawn from the start, before any Tab: the window looks otherwise where it
        # goes, and alike whenever it is on the same control (the slider's tick marks may take
        # the focus colour only after a Tab).
        moved = pixels_apart(on_slider, on_button)
        self.assertGreater(moved, 200)
        self.assertLess(pixels_apart(on_slider, back_on_slider), moved // 4)

    def test_a_run_keeps_the_count_readable_without_flooding(self):
        _, process = self.start(stored(100))
        window = self.main_window(process)
        self.session.move_pointer(*self.target.centre)
        events = self.session.listen(process.pid, 4)
        self.session.key("ctrl+F11")
        time.sleep(2)
        self.session.key("ctrl+F12")
        heard = events()
        clicks = len(self.target.presses())
        self.assertGreater(clicks, 100)
        self.assertTrue(wait_until(lambda: self.session.window_name(window) == str(clicks), 5))
        self.assertEqual(only(self.tree(process), "frame")["name"], str(clicks))
        # Only the window's name changes, at most once a title shown, and the last one heard is
        # the count on screen.
        kinds = {(kind, role) for kind, role, _, _ in heard}
        self.assertEqual(kinds, {("object:property-change:accessible-name", "frame")})
        self.assertLessEqual(len(heard), clicks)
        self.assertEqual(heard[-1][2], str(clicks))
        print(f"X11: {clicks} clicks, {len(heard)} accessible events")

    def test_boxes_are_alerts_and_close_with_escape_or_enter(self):
        holder = self.session.spawn([os.path.join(self.session.helpers, "grab_keys"), "F11",
                                     "F12"], stdout=subprocess.PIPE, text=True)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        _, process = self.start()
        for text, key in (("1 failed!", "Escape"), ("2 failed!", "Return")):
            box = self.session.wait_window("^tapmint$", pid=process.pid)
            alert = wait_until(lambda: [n for n in walk(self.tree(process))
                                        if n["role"] == "alert"], 10)
            self.assertTrue(alert, f"no alert for {text}")
            self.assertIn(text, [n["name"] for n in walk(alert[0])])
            self.session.focus(box)
            self.session.key(key)
            self.assertTrue(wait_until(
                lambda: box not in self.session.windows(pid=process.pid), 5),
                f"{key} did not close {text}")
        self.main_window(process)


class AccessibleSway(Sway, AccessibleSession):
    pass


class SwayAccessibilityTest(unittest.TestCase):
    """The same reading in a Wayland session: sway, the virtual pointer, the two commands."""

    # A Debian root of newer sway and Qt to run the session in; the machine's own when None.
    SYSTEM_ROOT = None

    @classmethod
    def setUpClass(cls):
        missing = reader_missing(cls.SYSTEM_ROOT)
        if missing:
            raise unittest.SkipTest(missing)
        cls.sway = AccessibleSway(BINARY, system_root=cls.SYSTEM_ROOT)
        cls.addClassCleanup(cls.sway.close)
        cls.sway.start_accessibility()
        cls.target = cls.sway.start_target()

    def test_the_window_reads_as_on_x11_and_a_run_keeps_its_count_readable(self):
        app = Installed(BINARY, "tapmint", stored(100))
        self.addCleanup(app.remove)
        process = self.sway.spawn([app.path], stderr=subprocess.DEVNULL)
        self.addCleanup(self.sway.end, process)
        window = self.sway.wait_window(process.pid, DESIGN_TITLE)
        self.sway.move_pointer(120, 120)  # on the click target, around tapmint's window

        tree = self.sway.read("tree", process.pid)
        self.assertEqual(only(tree, "frame")["name"], DESIGN_TITLE)
        slider = only(tree, "slider")
        self.assertEqual(slider["name"], RATE_LABEL)
        self.assertIn(["labelled-by", [RATE_LABEL]], slider["relations"])
        self.assertEqual(slider["value"]["current"], 100)
        self.assertIn("Press", only(tree, "push-button", BUTTON)["actions"])

        events = self.sway.listen(process.pid, 4)
        self.sway.key("F11")
        time.sleep(2)
        self.sway.key("F12")
        # wtype's keyboard takes the seat's keyboard focus from the window and gives it back:
        # those activations come from the test's key presses, not from the run.
        heard = [event for event in events() if event[0] not in (
            "window:activate", "window:deactivate", "object:state-changed:active")]
        clicks = len(self.target.presses())
        self.assertGreater(clicks, 50)
        self.assertTrue(wait_until(lambda: self.sway.title(window) == str(clicks), 5))
        self.assertEqual(only(self.sway.read("tree", process.pid), "frame")["name"], str(clicks))
        # Qt 6.11's bridge follows each name change with a "not defunct" state change of the same
        # window; those count against the bound below all the same.
        kinds = {(kind, role) for kind, role, _, data in heard
                 if (kind, data) != ("object:state-changed:defunct", "0")}
        self.assertEqual(kinds, {("object:property-change:accessible-name", "frame")})
        self.assertLessEqual(len(heard), clicks)
        self.assertEqual(heard[-1][2], str(clicks))
        print(f"sway: {clicks} clicks, {len(heard)} accessible events")



class ForkyAccessibilityTest(SwayAccessibilityTest):
    """The same on the Qt and the AT-SPI that users install today (Qt 6.11, at-spi2-core of
    Debian forky, sway 1.12), in the forky root."""

    SYSTEM_ROOT = FORKY_ROOT

    @classmethod
    def setUpClass(cls):
        require_root(FORKY_ROOT, "scripts/debian-root.sh forky", "e2e.wayland.forky_root")
        super().setUpClass()


if __name__ == "__main__":
    unittest.main()
