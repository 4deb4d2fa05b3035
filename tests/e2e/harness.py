"""Drives real programs on an X server of the test's own: Xvfb, a click target that records what
it receives, key presses through the server's XTest extension (xdotool), and programs installed
into temporary folders with their settings files."""

import collections
import os
import re
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

BOX_SEPARATOR = "---------------------------"


def wait_until(predicate, timeout, interval=0.05):
    """The predicate's first true value, or None after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


Process = collections.namedtuple("Process", "pid name parent command state start")


def processes():
    """Every process, read from /proc (whose per-task children lists this kernel may not have):
    its name, its parent's pid, its command line, its state ("Z" once it has ended and waits for
    its parent) and its start time in clock ticks since boot."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
            with open(f"/proc/{entry}/cmdline", "rb") as file:
                command = file.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue  # gone meanwhile
        # "pid (comm) state ppid ...", where comm may hold spaces and parentheses.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        yield Process(int(entry), name, int(fields[1]), command, fields[0], fields[19])


def end_processes_using(path):
    """Ends every process whose command line names `path`: those that a session's programs
    started there and that outlive them, such as the accessibility bus that at-spi's launcher
    leaves in the runtime folder once the session's bus is gone."""
    for process in list(processes()):
        if path in process.command and process.pid != os.getpid():
            try:
                os.kill(process.pid, signal.SIGKILL)
            except OSError:
                pass


class Desktop:
    """An Xvfb started with -displayfd, so parallel tests never share or guess a display. With
    `reset`, the server resets whenever its last client leaves, as a headless session's does."""

    def __init__(self, width=1280, height=1024, reset=False):
        self.tmp = tempfile.mkdtemp(prefix="tapmint-desktop-")
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", *([] if reset else ["-noreset"])],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.tmp)
        for name in ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM"):
            self.env.pop(name, None)
        self.processes = []
        self.helpers = os.environ.get("TAPMINT_E2E_HELPERS", "")

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            process.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        end_processes_using(self.tmp)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def spawn(self, argv, **kwargs):
        kwargs.setdefault("env", self.env)
        process = subprocess.Popen(argv, **kwargs)
        self.processes.append(process)
        return process

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=30)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {args}: {result.stderr}")
        return result.stdout.strip()

    def key(self, *combos):
        """Presses the keys through XTest; returns the monotonic time just before."""
        at = time.monotonic()
        self.xdotool("key", *combos)
        return at

    def pointer(self):
        location = self.xdotool("getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in location.splitlines() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def move_pointer(self, x, y):
        # xdotool's --sync waits for the pointer to move, which it never does where it stands
        # already: it would give up only after 15 seconds.
        if self.pointer() != (x, y):
            self.xdotool("mousemove", "--sync", str(x), str(y))

    def windows(self, name=".*", pid=None, visible=True):
        args = ["search", "--all"]
        if visible:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", str(pid)]
        args += ["--name", name]
        found = self.xdotool(*args, check=False)
        return [line for line in found.splitlines() if line]

    def wait_window(self, name, pid=None, timeout=15):
        found = wait_until(lambda: self.windows(name, pid), timeout)
        if not found:
            raise AssertionError(f"no window named /{name}/ appeared")
        return found[0]

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check=False)

    def selected_events(self, window):
        """The events that any client selects on `window` ("root": the root window), by their
        names in xwininfo."""
        which = ["-root"] if window == "root" else ["-id", window]
        listing = subprocess.run(["xwininfo", "-events", *which], env=self.env,
                                 capture_output=True, text=True, check=True).stdout
        wanted = listing.split("Someone wants these events:", 1)[-1]
        return set(wanted.split("Do not propagate", 1)[0].split())

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def close_window(self, window):
        subprocess.run([os.path.join(self.helpers, "xclose"), window], env=self.env, check=True)

    def box(self, window):
        """Caption and text of a message box, as its Ctrl+C copies them."""
        self.focus(window)
        self.key("ctrl+c")

        def copied():
            result = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"],
                                    env=self.env, capture_output=True, text=True, timeout=5)
            return result.stdout if BOX_SEPARATOR in result.stdout else None

        text = wait_until(copied, 5)
        if text is None:
            raise AssertionError("the box copied nothing")
        parts = [part.strip("\n") for part in text.split(BOX_SEPARATOR)]
        return parts[1], parts[2]

    def start_target(self, x=600, y=400, width=600, height=500):
        return ClickTarget(self, x, y, width, height)

    def start_window_manager(self):
        """openbox, managing every window from now on (a target started before is taken over as
        it stands, at its place); returns its process once it manages the screen."""
        manager = self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)

        def managed():
            result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                    capture_output=True, text=True)
            return "window id" in result.stdout

        if not wait_until(managed, 20):
            raise RuntimeError("openbox did not start")
        return manager


class ClickTarget:
    """The tests' own window that records every press and release it receives."""

    def __init__(self, desktop, x, y, width, height):
        self.events = []
        # The keys it received while it had the focus: (kind, keysym, time, modifier state).
        self.keys = []
        # Where a target that says so saw each event: (kind, button, x, y, the system's time
        # stamp of the event in milliseconds).
        self.places = []
        self.offset = 0.0
        self.lock = threading.Lock()
        self.ready = threading.Event()
        self.centre = (x + width // 2, y + height // 2)
        self.process = self._start(desktop, [str(x), str(y), str(width), str(height)])
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(60):
            raise AssertionError("the click target did not start")
        desktop.move_pointer(*self.centre)

    def _start(self, desktop, geometry):
        return desktop.spawn([os.path.join(desktop.helpers, "click_target"), *geometry],
                             stdout=subprocess.PIPE, text=True)

    def _read(self):
        # A target whose clock is not ours says its time with "ready": its times are moved by the
        # difference seen then.
        for line in self.process.stdout:
            words = line.split()
            if words[:1] == ["ready"]:
                if len(words) == 2:
                    self.offset = time.monotonic() - float(words[1])
                self.ready.set()
            elif words[:1] in (["keydown"], ["keyup"]) and len(words) == 4:
                with self.lock:
                    self.keys.append((words[0], int(words[1]), float(words[2]) + self.offset,
                                      int(words[3])))
            elif len(words) in (3, 6):
                with self.lock:
                    self.events.append((words[0], int(words[1]), float(words[2]) + self.offset))
                    if len(words) == 6:
                        self.places.append((words[0], int(words[1]), int(words[3]),
                                            int(words[4]), int(words[5])))

    def presses(self, button=1):
        with self.lock:
            return [t for kind, b, t in self.events if kind == "press" and b == button]

    def releases(self, button=1):
        with self.lock:
            return [t for kind, b, t in self.events if kind == "release" and b == button]

    def key_events(self, keysym=None):
        """Each key event as (kind, keysym, time, modifier state), of one keysym or all."""
        with self.lock:
            return [k for k in self.keys if keysym is None or k[1] == keysym]

    def other_buttons(self):
        with self.lock:
            return [e for e in self.events if e[1] != 1]


def intervals(times):
    return [b - a for a, b in zip(times, times[1:])]


def median_interval(times):
    return statistics.median(intervals(times))


def check_disc(test, target, centre, radius, count):
    """A run of `count` left clicks with a radius around `centre`: every one landed within the
    radius, spread over the disc (many places, about a quarter of them within half the radius, as
    an even spread by area gives)."""
    places = [(x, y) for kind, button, x, y, _ in target.places if kind == "press" and button == 1]
    test.assertEqual(len(places), count)
    distances = [((x - centre[0]) ** 2 + (y - centre[1]) ** 2) ** 0.5 for x, y in places]
    test.assertLessEqual(max(distances), radius)
    test.assertGreater(len(set(places)), count // 2)
    inner = sum(1 for d in distances if d <= radius / 2) / len(distances)
    test.assertTrue(0.1 <= inner <= 0.45, inner)


def check_spread(test, presses, period, least=25):
    """A run with Variation=50 at `period` seconds: at least `least` intervals, spread out, and
    their mean near the period, a tick's own time on top of each (a period within half of
    itself)."""
    gaps = intervals(presses)
    test.assertGreater(len(gaps), least)
    test.assertGreater(statistics.pstdev(gaps), period / 5)
    test.assertAlmostEqual(statistics.mean(gaps), period, delta=period / 2)


DESIGN_TITLE = "Pallimor--《Oskeru……编制》"
# The title of the program's message boxes: the default title of an executable named tapmint.
BOX_TITLE = "tapmint"
# The window's design: its client width, which Qt scales by its font, and Label2
# ("自动点击频率："): left, top, right of the slider's start, bottom.
DESIGN_WIDTH = 319
RATE_LABEL = (32, 61, 106, 74)


def check_schedule(test, presses, interval, started, stopped):
    """The clicks of a run with Interval (ms) from its start key at `started` to its stop key at
    `stopped` (monotonic): never more than the schedule has slots, whatever the machine's load,
    since a late click is not made up by a burst, and the schedule's period on the whole."""
    period = interval / 1000
    slots = (presses[-1] - presses[0]) / period + 1
    test.assertLessEqual(len(presses), slots + 2, (len(presses), slots))
    print(f"Interval={interval}: {len(presses)} clicks in {presses[-1] - presses[0]:.3f} s, "
          f"median {median_interval(presses) * 1000:.3f} ms")
    if period >= 1.0:
        test.assertAlmostEqual(presses[1] - presses[0], period, delta=0.2)
        test.assertEqual(len(presses), int((stopped - started - 0.2) / period) + 1)
    else:
        # The median period within a factor of two, and a quarter of the slots at the least.
        test.assertLess(median_interval(presses), 2 * period + 0.001)
        test.assertGreater(len(presses), 0.25 * (stopped - started) / period)


def ppm_rows(data):
    """The rows of a binary PPM (P6) as lists of grey values."""
    fields = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    width, height = int(fields.group(1)), int(fields.group(2))
    pixels = data[fields.end():]
    rows = []
    for y in range(height):
        line = pixels[y * width * 3:(y + 1) * width * 3]
        rows.append([(line[x] * 30 + line[x + 1] * 59 + line[x + 2] * 11) // 100
                     for x in range(0, width * 3, 3)])
    return rows


def glyph_shapes(rows):
    """The shapes of the dark marks of a strip of text, cut where a column holds no ink: each
    shape is its columns of ink as one tuple."""
    ink = [[value < 128 for value in row] for row in rows]
    columns = [tuple(row[x] for row in ink) for x in range(len(ink[0]))]
    shapes, current = [], []
    for column in columns + [()]:
        if any(column):
            current.append(column)
        elif current:
            shapes.append(tuple(current))
            current = []
    return shapes


def check_texts_drawn(test, desktop, window):
    """The rate label's six different characters are drawn as six different shapes. Where
    no font has them, Qt draws one and the same box for each, so at most two shapes (the
    box and the colon) would be found: the count tells glyphs from boxes whatever the
    font's size, hinting or smoothing. An emulated program (arm64 under qemu-user) may map
    its window a good while before it first paints it, so the shot is taken again until the
    texts are there, for some seconds."""
    found = {}

    def drawn():
        shot = subprocess.run(["import", "-window", window, "ppm:-"], env=desktop.env,
                              capture_output=True, timeout=30, check=True).stdout
        rows = ppm_rows(shot)
        scale = len(rows[0]) / DESIGN_WIDTH
        left, top, right, bottom = (round(value * scale) for value in RATE_LABEL)
        strip = [row[left:right] for row in rows[top:bottom + 1]]
        found["shapes"] = glyph_shapes(strip)
        found["distinct"] = {shape for shape in found["shapes"] if len(shape) >= 3}
        return len(found["distinct"]) >= 5

    wait_until(drawn, 20)
    test.assertGreaterEqual(len(found["distinct"]), 5,
                            f"{len(found['shapes'])} marks, {len(found['distinct'])} shapes")


def run_for_a_second(test, target, start, stop, marker, timeout=10):
    """Calls `start` (which presses the start key), lets the run click for a second from its first
    click, calls `stop`, waits until the clicks end, and then until the test's own middle click,
    sent by `marker` a second later, has come: every click of the run has come by then. Each step
    within `timeout` seconds, wide enough for an emulated program. Returns the target's presses
    and the time from the start key to the first of them."""
    started = time.monotonic()
    start()
    test.assertTrue(wait_until(target.presses, timeout), "no click after the start key")
    first = target.presses()[0] - started
    time.sleep(1.0)
    stop()
    test.assertTrue(wait_until(lambda: time.monotonic() - max(target.presses()) > 0.5, timeout),
                    "the clicks went on after the stop key")
    time.sleep(1.0)
    marker()
    test.assertTrue(wait_until(lambda: target.presses(2), timeout), "marker not seen")
    return target.presses(), first


def check_run_on_x11(test, argv, home, name):
    """Starts `argv` (the program, run inside a root as the test user, with rate 100 stored) on an
    Xvfb of its own under openbox (the window manager of Raspberry Pi OS's X11 desktop), with
    `home` as its home and runtime folder, and checks a run as a user sees it: the window's texts are drawn, Ctrl+F11 clicks into a target at the stored rate, Ctrl+F12
    stops it, the title counts what the target received, and closed, the program ends with 0.
    The bounds leave room for an emulated program (arm64 under qemu-user)."""
    desktop = Desktop()
    test.addCleanup(desktop.close)
    target = desktop.start_target()
    desktop.start_window_manager()
    env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DISPLAY": desktop.display,
           "XDG_RUNTIME_DIR": home, "HOME": home, "LANG": "C.UTF-8", "XDG_SESSION_TYPE": "x11"}
    process = desktop.spawn(argv, env=env, stderr=subprocess.PIPE, text=True)
    window = desktop.wait_window("^Pallimor", timeout=60)
    test.assertEqual(desktop.window_name(window), DESIGN_TITLE)
    check_texts_drawn(test, desktop, window)

    desktop.move_pointer(*target.centre)
    presses, _ = run_for_a_second(test, target, lambda: desktop.key("ctrl+F11"),
                                  lambda: desktop.key("ctrl+F12"),
                                  lambda: desktop.xdotool("click", "2"))
    print(f"{name}, X11: {len(presses)} clicks at rate 100, median period "
          f"{median_interval(presses) * 1000:.1f} ms")
    test.assertGreaterEqual(len(presses), 20)  # rate 100, not the default 10
    test.assertTrue(wait_until(lambda: desktop.window_name(window) == str(len(presses)), 10),
                    (desktop.window_name(window), len(presses)))
    desktop.close_window(window)
    test.assertEqual(process.wait(20), 0, process.stderr.read())


class Installed:
    """A copy of a program in a temporary folder of its own, with its settings file beside it."""

    def __init__(self, binary, name, settings=None):
        self.folder = tempfile.mkdtemp(prefix="tapmint-app-")
        os.chmod(self.folder, 0o755)
        self.path = os.path.join(self.folder, name)
        shutil.copy2(binary, self.path)
        self.ini = os.path.join(self.folder, "Tapmint.INI")
        if settings is not None:
            self.write_settings(settings)

    def write_settings(self, content):
        with open(self.ini, "wb") as file:
            file.write(content.encode() if isinstance(content, str) else content)

    def settings(self):
        try:
            with open(self.ini, "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def remove(self):
        os.chmod(self.folder, 0o755)
        shutil.rmtree(self.folder, ignore_errors=True)


def stored(rate, line_end="\n"):
    return f"[UserXX]{line_end}TapmintJG={rate}{line_end}"


def _wine_command():
    """Debian's wine command starts the 32-bit loader, which hands 64-bit programs on to wine64.
    On a kernel without 32-bit support that loader cannot start, so wine64 is called directly."""
    loader32, loader64 = "/usr/lib/wine/wine", "/usr/lib/wine/wine64"
    if os.path.exists(loader32) and os.access(loader64, os.X_OK):
        try:
            subprocess.run([loader32, "--version"], capture_output=True, check=True, timeout=60)
        except (OSError, subprocess.CalledProcessError):
            return loader64
    return "wine"


WINE = _wine_command()
WINE64 = "/usr/lib/wine/wine64"


def wine_loader(program):
    """The loader for one program. A 64-bit program goes to wine64 itself, also where the 32-bit
    loader runs: that loader hands it on through Wine's start.exe, which cannot find a program in
    a folder deeper than MAX_PATH."""
    try:
        with open(program, "rb") as file:
            header = file.read(4096)
        offset = int.from_bytes(header[60:64], "little")
        machine = int.from_bytes(header[offset + 4:offset + 6], "little")
    except (OSError, ValueError):
        return WINE
    return WINE64 if machine == 0x8664 and os.access(WINE64, os.X_OK) else WINE


class WineDesktop(Desktop):
    """A Desktop whose programs run under Wine, in the build's prefix. Wine delivers its hot keys
    only while one of its windows has the keyboard focus and synthetic clicks only to its own
    windows, so the click target is a Wine window too, with the pointer over it."""

    def __init__(self):
        super().__init__()
        self.env.update(WINEPREFIX=os.environ["TAPMINT_WINEPREFIX"], WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        if WINE != "wine":
            self.env["WINELOADER"] = WINE
        self.win32_helpers = os.environ["TAPMINT_WIN32_HELPERS"]
        # A fresh wineserver whose system processes and desktop belong to this X server.
        self.wineserver("-k")
        self.wineserver("-p")
        subprocess.run([WINE, "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

    def wineserver(self, *args):
        subprocess.run(["wineserver", *args], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def close(self):
        self.wineserver("-k")
        super().close()

    def wine(self, program, *args, **kwargs):
        return self.spawn([wine_loader(program), program, *args], **kwargs)

    def inspector(self, *args):
        inspector = os.path.join(self.win32_helpers, "inspector.exe")
        result = subprocess.run([wine_loader(inspector), inspector, *args],
                                env=self.env, capture_output=True, text=True, timeout=60)
        return result.stdout

    def wine_windows(self):
        """Every top-level Wine window: dicts of hwnd, pid, visible, cls, text, children."""
        windows = []
        for line in self.inspector("list").splitlines():
            head, _, text = line.partition(" | ")
            parts = head.split()
            if parts[:1] == ["window"] and len(parts) >= 5:
                windows.append(dict(hwnd=parts[1], pid=int(parts[2]), visible=parts[3] == "1",
                                    cls=parts[4], text=text, children=[]))
            elif parts[:1] == ["child"] and windows and len(parts) >= 5:
                windows[-1]["children"].append(dict(hwnd=parts[1], id=int(parts[2]),
                                                    cls=parts[3], pos=parts[4], text=text))
        return windows

    def start_target(self, x=600, y=400, width=600, height=500):
        return WineClickTarget(self, x, y, width, height)


class WineClickTarget(ClickTarget):
    """The click target as a Wine window; Wine's performance counter runs on a clock of its own."""

    def _start(self, desktop, geometry):
        return desktop.wine(os.path.join(desktop.win32_helpers, "click_target.exe"), *geometry,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
