#!/usr/bin/env python3
"""Plays the real desktop executable in a real X window, the way a player at
a desk does: key presses, a key held down, clicks and a double click, on
desktops of several sizes, a resized window and full screen. It checks what
the window shows (screenshots probed at known game coordinates) and what the
session file records (the row written when a game ends).

    real_window.py --executable build/series_reasoning SCENARIO...
    real_window.py --list

Every scenario starts its own Xvfb on a display number Xvfb picks itself
(-displayfd), and its own copy of the program laid out like an installation
in a scratch folder (bin/series_reasoning beside share/series-reasoning/assets).
The program then keeps its session rows in the scratch XDG_DATA_HOME instead
of the source tree's mirel/session_logs. Every process started is ended
before the scenario returns, whatever happened.

Needs Xvfb, xdotool, xwininfo, xprop and xev (x11-utils), ImageMagick's
`import`, and openbox for the full-screen scenario; scripts/deps.sh installs
them. Only the standard library of Python 3 is used.
"""

import argparse
import contextlib
import csv
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib
from dataclasses import dataclass
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
SESSION_FILE = "orvel_52_series_reasoning_sessions.csv"
# The player's kept choices and the last game's level, beside it.
CHOICES_FILE = "orvel_52_series_reasoning_preferences.txt"

BACKGROUND = (249, 249, 253)
WHITE = (255, 255, 255)
PANEL_BORDER = (160, 164, 202)

# The game ignores presses for 300 ms after its screen changed (a new trial,
# level or menu). Waiting this long after a new screen is seen keeps a
# deliberate press clear of that window even when the machine is busy: the
# picture appears only after the game switched screens.
SETTLE_SECONDS = 0.6
# Conditions are polled up to these deadlines; a loaded CI machine may be slow
# to start the program or to draw, never this slow.
START_DEADLINE = 60.0
SCREEN_DEADLINE = 30.0

# Where the answer buttons sit in the game's own coordinates, for the two
# drawing sizes these desktops give (x, y, w, h; with three options only the
# first three exist).
BUTTONS = {
    (1100, 740): [(40, 436, 498, 121), (562, 436, 498, 121), (40, 581, 498, 121), (562, 581, 498, 121)],
    (1440, 900): [(160, 436, 548, 126), (732, 436, 548, 126), (160, 586, 548, 126), (732, 586, 548, 126)],
}


class Failure(Exception):
    """A check that did not hold; the message says what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def game_size(desktop_w, desktop_h):
    """The drawing size the game picks for a desktop."""
    return min(1440, max(1100, desktop_w - 60)), min(900, max(740, desktop_h - 90))


def board_rect(game_w):
    board_w = min(1120, game_w - 80)
    return (game_w - board_w) // 2, 130, board_w, 280


def top_bar_rect(game_w):
    return 20, 16, game_w - 40, 96


def depth(rect, x, y):
    """How far (x, y) lies inside `rect`; negative outside, by its farthest overshoot."""
    rx, ry, rw, rh = rect
    return min(x - rx, rx + rw - 1 - x, y - ry, ry + rh - 1 - y)


def telling_point(fit, buttons, hit):
    """A game point on a button when `hit`, in a gap between buttons
    otherwise, whose window position read as game coordinates without the
    picture's scaling gives the opposite answer, by as wide a margin as
    there is: a press there shows whether the game maps presses through the
    same transform as its picture."""
    steps = [i / 20 for i in range(1, 20)]
    b0, _, b2 = buttons[:3]
    if hit:
        candidates = [(bx + int(bw * fx), by + int(bh * fy)) for bx, by, bw, bh in buttons for fy in steps for fx in steps]
    else:  # along the middle of the gaps: below the first row, right of the first column
        candidates = [(b0[0] + int(b0[2] * f), b0[1] + b0[3] + 12) for f in steps]
        candidates += [(b0[0] + b0[2] + 12, b0[1] + int((b2[1] + b2[3] - b0[1]) * f)) for f in steps]

    def margin(gx, gy):
        """The smaller of the two clearances: from the button edges where the
        point is shown, and from them where an unscaled reading puts it."""
        shown = max(depth(b, gx, gy) for b in buttons)
        unscaled = max(depth(b, *fit.to_window(gx, gy)) for b in buttons)
        return min(shown, -unscaled) if hit else min(-shown, unscaled)

    best = max(candidates, key=lambda p: margin(*p))
    check(margin(*best) >= 8, f"no point tells scaled presses from unscaled ones at scale {fit.scale:.4f}")
    return best


# ----------------------------------------------------------------- pictures


def write_png(path, width, height, rgb):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))


class Frame:
    """One screenshot of the whole X screen, 8-bit RGB."""

    def __init__(self, ppm):
        fields = []
        pos = 0
        while len(fields) < 4:  # magic, width, height, maxval; '#' starts a comment
            while ppm[pos:pos + 1].isspace():
                pos += 1
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos) + 1
                continue
            end = pos
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        check(fields[0] == b"P6" and fields[3] == b"255", f"unexpected screenshot format {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.rgb = ppm[pos + 1:pos + 1 + self.width * self.height * 3]
        check(len(self.rgb) == self.width * self.height * 3, "short screenshot")

    def pixel(self, x, y):
        check(0 <= x < self.width and 0 <= y < self.height, f"({x}, {y}) is off the screen")
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x0, y0, x1, y1):
        """The pixels of a rectangle, clipped to the screen, to compare frames by."""
        x0, x1 = max(0, x0), min(self.width, x1)
        return b"".join(self.rgb[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
                        for y in range(max(0, y0), min(self.height, y1)))

    def save(self, path):
        write_png(path, self.width, self.height, self.rgb)


def near(colour, expected, tolerance=2):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


@dataclass
class Fit:
    """Where the game's picture sits on the screen: the window's geometry and
    the scaling that keeps the aspect ratio, centred with margins."""

    game_w: int
    game_h: int
    win_x: int
    win_y: int
    win_w: int
    win_h: int

    @property
    def scale(self):
        return min(self.win_w / self.game_w, self.win_h / self.game_h)

    @property
    def shown(self):
        return int(self.game_w * self.scale), int(self.game_h * self.scale)

    @property
    def offset(self):
        shown_w, shown_h = self.shown
        return (self.win_w - shown_w) // 2, (self.win_h - shown_h) // 2

    def to_screen(self, gx, gy):
        """The screen pixel that shows game pixel (gx, gy)."""
        ox, oy = self.offset
        s = self.scale
        return self.win_x + ox + int((gx + 0.5) * s), self.win_y + oy + int((gy + 0.5) * s)

    def to_window(self, gx, gy):
        x, y = self.to_screen(gx, gy)
        return x - self.win_x, y - self.win_y


# -------------------------------------------------------------- screen states


def probe(frame, fit, gx, gy):
    """The colour shown for game pixel (gx, gy), or None where that is off the screen."""
    x, y = fit.to_screen(gx, gy)
    if not (0 <= x < frame.width and 0 <= y < frame.height):
        return None
    return frame.pixel(x, y)


def board_probe(fit):
    bx, by, _, _ = board_rect(fit.game_w)
    return bx + 30, by + 30  # inside the board panel, clear of its rounded corner and the prompt


def top_bar_probe(fit):
    return fit.game_w // 2 - 300, 104  # inside the top bar, below its centre line


def toast_probe(fit):
    # The answer message sits centred 52 px above the bottom edge; without it
    # that point is background (between or below the answer buttons).
    return fit.game_w // 2, fit.game_h - 52


def title_drawn(frame, fit):
    """The menu title: dark text around (W/2, 120)."""
    for dx in range(-100, 101, 4):
        colour = probe(frame, fit, fit.game_w // 2 + dx, 120)
        if colour is not None and sum(colour) < 300:
            return True
    return False


def is_menu(frame, fit):
    return (near(probe(frame, fit, 5, 5), BACKGROUND) and near(probe(frame, fit, *top_bar_probe(fit)), BACKGROUND)
            and title_drawn(frame, fit))


def on_trial(frame, fit):
    """A trial's board and top bar are on screen (the answer message may show)."""
    return (near(probe(frame, fit, 5, 5), BACKGROUND) and near(probe(frame, fit, *board_probe(fit)), WHITE)
            and near(probe(frame, fit, *top_bar_probe(fit)), WHITE))


def toast_shown(frame, fit):
    colour = probe(frame, fit, *toast_probe(fit))
    return on_trial(frame, fit) and colour is not None and not near(colour, BACKGROUND)


def trial_ready(frame, fit):
    """A trial waiting for its answer: no answer message on it."""
    return on_trial(frame, fit) and near(probe(frame, fit, *toast_probe(fit)), BACKGROUND)


def summary_shown(frame, fit):
    # The level and final summaries lay a nearly opaque white layer over the
    # screen: the background corner turns almost white.
    corner = probe(frame, fit, 5, 5)
    return corner is not None and min(corner[:2]) >= 252


def top_bar_pixels(frame, fit):
    """The top bar, where the question number and the score change."""
    x, y, w, h = top_bar_rect(fit.game_w)
    return frame.region(*fit.to_screen(x, y), *fit.to_screen(x + w, y + h))


def edge_crossing(frame, fit, outside, inside_point, what):
    """Walks from a game point outside a panel to one inside it: background
    first, white last, and the panel's bluish border somewhere between."""
    (x0, y0), (x1, y1) = fit.to_screen(*outside), fit.to_screen(*inside_point)
    steps = max(abs(x1 - x0), abs(y1 - y0))
    colours = [frame.pixel(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps) for i in range(steps + 1)]
    check(near(colours[0], BACKGROUND), f"{what}: outside the panel is {colours[0]}, not the background")
    check(near(colours[-1], WHITE), f"{what}: inside the panel is {colours[-1]}, not white")
    border = [c for c in colours[1:-1] if sum(c) < 720 and c[2] > c[0]]
    check(border, f"{what}: no border between background and panel: {colours}")


# ------------------------------------------------------------------ processes


def run(cmd, env, timeout=20.0, check_status=True):
    try:
        result = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(map(str, cmd))} did not finish within {timeout:.0f} s")
    if check_status and result.returncode != 0:
        raise Failure(f"{' '.join(map(str, cmd))} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout.decode(errors="replace")


def stop_process(proc, grace=5.0):
    """Ends a process started in its own session, with its children."""
    if proc.poll() is None:
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                proc.wait(timeout=wait)
                break
            except subprocess.TimeoutExpired:
                continue
    try:
        proc.wait(timeout=5.0)
    except subprocess.TimeoutExpired:
        pass


class XServer:
    """An Xvfb screen of a given size, optionally with a window manager."""

    def __init__(self, width, height, workdir, window_manager=False):
        self.width, self.height = width, height
        self.workdir = Path(workdir)
        self.window_manager = window_manager
        self.procs = []
        self.players = []
        self.name = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        with open(self.workdir / "xvfb.log", "wb") as log:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{self.width}x{self.height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=log, stderr=log, start_new_session=True)
        self.procs.append(xvfb)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_DEADLINE
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            check(left > 0 and xvfb.poll() is None, f"Xvfb did not start: {(self.workdir / 'xvfb.log').read_text()}")
            ready, _, _ = select.select([read_end], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(read_end, 16)
                check(chunk, f"Xvfb ended: {(self.workdir / 'xvfb.log').read_text()}")
                number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        if self.window_manager:
            self._start_window_manager()

    def _start_window_manager(self):
        home = self.workdir / "wm-home"
        home.mkdir(exist_ok=True)
        env = dict(self.env(), HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
        with open(self.workdir / "openbox.log", "wb") as log:
            self.procs.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log,
                                               start_new_session=True))
        # The window manager announces itself with a check window on the root.
        deadline = time.monotonic() + START_DEADLINE
        while "window id" not in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env(), check_status=False):
            check(time.monotonic() < deadline and self.procs[-1].poll() is None, "openbox did not start")
            time.sleep(0.1)

    def __exit__(self, *exc):
        for player in self.players:  # the game goes before its display does
            player.stop()
        for proc in reversed(self.procs):
            stop_process(proc)
        self.procs.clear()
        return False

    def env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        env["DISPLAY"] = self.name
        return env

    def screenshot(self):
        try:
            out = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        except subprocess.TimeoutExpired:
            raise Failure("a screenshot took more than 30 s")
        check(out.returncode == 0, f"import failed: {out.stderr.decode(errors='replace')}")
        return Frame(out.stdout)

    def xdotool(self, *args):
        return run(["xdotool", *map(str, args)], self.env())


class Player:
    """One run of the game in the scratch installation layout, played through
    xdotool, with its screen probed and its session file read."""

    def __init__(self, server, executable, scratch, artifacts):
        self.server = server
        if server is not None:
            server.players.append(self)
        self.scratch = Path(scratch)
        self.artifacts = Path(artifacts)
        prefix = self.scratch / "prefix"
        (prefix / "bin").mkdir(parents=True, exist_ok=True)
        data = prefix / "share" / "series-reasoning"
        data.mkdir(parents=True, exist_ok=True)
        self.executable = prefix / "bin" / "series_reasoning"
        shutil.copy2(executable, self.executable)
        if not (data / "assets").exists():
            (data / "assets").symlink_to(SOURCE_DIR / "mirel" / "series_reasoning" / "assets")
        self.home = self.scratch / "home"
        self.data_home = self.scratch / "data"
        self.runtime = self.scratch / "runtime"
        for folder in (self.home, self.data_home, self.runtime):
            folder.mkdir(exist_ok=True)
        self.runtime.chmod(0o700)
        self.session_file = self.data_home / "mirel" / "series_reasoning" / "session_logs" / SESSION_FILE
        self.proc = None
        self.window = None
        self.last_frame = None
        self.output = self.scratch / "game.out"
        self.errors = self.scratch / "game.err"
        # Set by a scenario for the game's process alone (a preloaded library).
        self.extra_env = {}

    def env(self):
        """The game's environment: the test's X server, or no display at all
        for a player without one."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        if self.server is not None:
            env["DISPLAY"] = self.server.name
        env.update(HOME=str(self.home), XDG_DATA_HOME=str(self.data_home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   XDG_RUNTIME_DIR=str(self.runtime), SDL_AUDIODRIVER="dummy")
        # Only a sanitizer build reads it: libdbus's own allocation is not the game's leak.
        suppressions = f"suppressions={Path(__file__).resolve().parent / 'lsan_suppressions.txt'}"
        env["LSAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("LSAN_OPTIONS"), suppressions]))
        env.update(self.extra_env)
        return env

    # -- the process

    def start(self, wait_for_menu=True):
        with open(self.output, "wb") as out, open(self.errors, "wb") as err:
            self.proc = subprocess.Popen([str(self.executable)], env=self.env(), stdout=out, stderr=err,
                                         start_new_session=True)
        deadline = time.monotonic() + START_DEADLINE
        while True:
            self.expect_running()
            ids = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)], self.server.env(),
                      check_status=False).split()
            if ids:
                self.window = ids[0]
                break
            check(time.monotonic() < deadline, "the game's window did not appear")
            time.sleep(0.2)
        if wait_for_menu:
            self.show_menu()

    def show_menu(self):
        """Waits for the menu the game opens with and gives the window the keyboard."""
        self.wait_for(is_menu, "the menu")
        self.focus()

    def expect_running(self):
        if self.proc.poll() is not None:
            raise Failure(f"the game ended with status {self.proc.returncode}: {self.stderr_text()}")

    def stderr_text(self):
        return self.errors.read_text(errors="replace") if self.errors.exists() else ""

    def terminate(self, deadline=SCREEN_DEADLINE):
        """SIGTERM to the game; its exit status."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=deadline)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {deadline} s of SIGTERM")

    def stop(self):
        if self.proc is not None:
            stop_process(self.proc)

    # -- the window

    def geometry(self):
        info = run(["xwininfo", "-id", self.window], self.server.env())
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                int(fields["Height"]))

    def fit(self):
        x, y, w, h = self.geometry()
        return Fit(*game_size(self.server.width, self.server.height), x, y, w, h)

    def focus(self):
        if self.server.window_manager:
            self.server.xdotool("windowactivate", "--sync", self.window)
        else:
            self.server.xdotool("windowfocus", "--sync", self.window)

    def screenshot(self):
        self.last_frame = self.server.screenshot()
        return self.last_frame

    def wait_for(self, state, what, deadline=SCREEN_DEADLINE):
        end = time.monotonic() + deadline
        while True:
            self.expect_running()
            fit = self.fit()
            frame = self.screenshot()
            if state(frame, fit):
                return frame
            if time.monotonic() > end:
                raise Failure(f"waited {deadline:.0f} s for {what}")
            time.sleep(0.1)

    def answer(self, press, what):
        """Answers the trial on screen with `press` (a function) and returns
        once the game took the answer: its message shows or, should the
        message come and go between two screenshots, the game moved on to the
        next trial or a summary."""
        fit = self.fit()
        before = top_bar_pixels(self.screenshot(), fit)
        press()
        self.wait_for(lambda f, fit: toast_shown(f, fit) or summary_shown(f, fit) or top_bar_pixels(f, fit) != before,
                      what)

    def settle(self, state, what):
        """Waits for a screen, then past the moment it starts taking presses."""
        frame = self.wait_for(state, what)
        time.sleep(SETTLE_SECONDS)
        return frame

    def save(self, frame, name):
        path = self.artifacts / f"{name}.png"
        frame.save(path)
        return path

    # -- input

    def key(self, name):
        self.server.xdotool("key", name)

    def hold_key(self, name, seconds):
        self.server.xdotool("keydown", name)
        try:
            time.sleep(seconds)
        finally:
            self.server.xdotool("keyup", name)

    def click_game(self, gx, gy, clicks=1):
        """Clicks where game point (gx, gy) shows; `clicks` presses 100 ms apart."""
        x, y = self.fit().to_screen(gx, gy)
        self.click_screen(x, y, clicks)

    def click_screen(self, x, y, clicks=1):
        self.server.xdotool("mousemove", "--sync", x, y)
        self.server.xdotool("click", "--repeat", clicks, "--delay", 100, 1)

    # -- the session file

    def rows(self):
        if not self.session_file.exists():
            return []
        with open(self.session_file, newline="", encoding="utf-8") as f:
            return list(csv.DictReader(f))

    def wait_rows(self, count, deadline=SCREEN_DEADLINE):
        end = time.monotonic() + deadline
        while True:
            rows = self.rows()
            if len(rows) >= count:
                check(len(rows) == count, f"expected {count} session rows, found {len(rows)}: {rows}")
                return rows
            if time.monotonic() > end:
                raise Failure(f"waited {deadline:.0f} s for session row {count} in {self.session_file}; "
                              f"found {len(rows)}")
            time.sleep(0.1)

    def play_answers(self, count):
        """From the menu: starts a game with Space, answers `count` trials by
        Space, and waits until the next trial takes presses."""
        self.key("space")
        for n in range(count):
            self.settle(trial_ready, f"trial {n + 1}")
            self.answer(lambda: self.key("space"), f"the answer to trial {n + 1}")
        self.settle(trial_ready, f"trial {count + 1}")

    def leave_game(self):
        """Escape during a game: back to the menu, and the row it wrote."""
        count = len(self.rows())
        self.key("Escape")
        row = self.wait_rows(count + 1)[-1]
        self.settle(is_menu, "the menu after Escape")
        return row


def answers(row):
    return int(row["correct_actions"]) + int(row["wrong_actions"])


def expect_row(row, status, answer_count, what):
    check(row["game"] == "orvel_52_series_reasoning", f"{what}: game column {row['game']!r}")
    check(row["status"] == status, f"{what}: status {row['status']!r}, expected {status!r}")
    check(answers(row) == answer_count,
          f"{what}: {answers(row)} answers recorded (correct {row['correct_actions']}, wrong "
          f"{row['wrong_actions']}), expected {answer_count}")
    check(row["score"] == row["correct_actions"], f"{what}: score {row['score']} is not the right answers")


# ------------------------------------------------------------------ scenarios


class Context:
    """What a scenario works with: its scratch folder, where its screenshots
    go, and the failed parts so far."""

    def __init__(self, executable, artifacts, scratch):
        self.executable = executable
        self.artifacts = artifacts
        self.scratch = scratch
        self.players = []
        self.failures = []

    @contextlib.contextmanager
    def part(self, what):
        """One behaviour of a scenario. A failed part is reported and the
        scenario goes on with the next one, so one run shows each behaviour."""
        try:
            yield
            print(f"  ok: {what}", flush=True)
        except Failure as failure:
            self.failures.append(what)
            print(f"  FAILED: {what}: {failure}", flush=True)
            for player in self.players:
                if player.last_frame is not None:
                    name = "failure-" + "".join(c if c.isalnum() else "_" for c in what)[:60]
                    print(f"  last screenshot: {player.save(player.last_frame, name)}")

    def screen(self, width, height, window_manager=False):
        return XServer(width, height, self.scratch, window_manager)

    def player(self, server):
        player = Player(server, self.executable, self.scratch, self.artifacts)
        self.players.append(player)
        return player


def key_repeat_reaches_clients(server):
    """Holds a key over xev for 1.5 s and counts its key presses. Xvfb repeats
    a key that xdotool holds down (first after 660 ms, then 25 a second);
    `xset r` does not change that, since it sets the core keyboard while
    xdotool types through the XTEST device."""
    out = server.workdir / "xev.out"
    with open(out, "wb") as log:
        xev = subprocess.Popen(["xev", "-event", "keyboard", "-geometry", "200x200+0+0"], env=server.env(),
                               stdout=log, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + START_DEADLINE
        while True:
            ids = run(["xdotool", "search", "--onlyvisible", "--name", "^Event Tester$"], server.env(),
                      check_status=False).split()
            if ids:
                break
            check(time.monotonic() < deadline and xev.poll() is None, "xev did not open its window")
            time.sleep(0.1)
        server.xdotool("windowfocus", "--sync", ids[0])
        server.xdotool("keydown", "space")
        time.sleep(1.5)
        server.xdotool("keyup", "space")
        # xev prints each event as it comes; the last one is the key going up.
        deadline = time.monotonic() + SCREEN_DEADLINE
        while True:
            text = out.read_text(errors="replace")
            if text.rfind("KeyRelease event") > text.rfind("KeyPress event"):
                return text.count("KeyPress event")
            check(time.monotonic() < deadline, "xev did not report the key going up")
            time.sleep(0.1)
    finally:
        stop_process(xev)


def scenario_one_press_one_action(ctx):
    """A key held down and a double click each count as one press."""
    with ctx.screen(1920, 1080) as server:
        presses = key_repeat_reaches_clients(server)
        print(f"  a key held 1.5 s reaches an X client as {presses} presses")
        check(presses >= 5, "the X server did not repeat a held key: the held-key checks would prove nothing")
        game = ctx.player(server)
        game.start()
        time.sleep(SETTLE_SECONDS)
        fit = game.fit()
        bx, by, bw, bh = BUTTONS[(fit.game_w, fit.game_h)][1]

        with ctx.part("Space held 2 s on the menu starts a game and answers nothing"):
            game.hold_key("space", 2.0)
            game.settle(trial_ready, "a trial after holding Space on the menu")
            expect_row(game.leave_game(), "stopped", 0, "Space held on the menu")

        # The next trial comes up while the key is still down.
        with ctx.part("Space held 2 s in a trial answers once"):
            game.key("space")
            game.settle(trial_ready, "a trial")
            game.hold_key("space", 2.0)
            game.settle(trial_ready, "the next trial after holding Space")
            expect_row(game.leave_game(), "stopped", 1, "Space held in a trial")

        # The second press would land on an answer button of the first trial.
        with ctx.part("a double click on the menu starts a game and answers nothing"):
            game.click_game(bx + bw // 2, by + bh // 2, clicks=2)
            game.settle(trial_ready, "a trial after a double click on the menu")
            expect_row(game.leave_game(), "stopped", 0, "double click on the menu")


def check_window_on_small_desktop(ctx, width, height):
    with ctx.screen(width, height) as server:
        game = ctx.player(server)
        game.start(wait_for_menu=False)
        fit = game.fit()
        W, H = fit.game_w, fit.game_h
        x, y, w, h = fit.win_x, fit.win_y, fit.win_w, fit.win_h
        print(f"  game {W}x{H}; window {w}x{h} at ({x}, {y}) on a {width}x{height} screen")
        with ctx.part("the window lies inside the screen, smaller than the game, with its aspect ratio"):
            check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
                  f"window {w}x{h}+{x}+{y} does not lie inside the {width}x{height} screen")
            check(w <= W and h <= H, f"window {w}x{h} is larger than the game's {W}x{H}")
            check(abs(w * H - h * W) <= W + H, f"window {w}x{h} does not keep the game's aspect ratio {W}:{H}")
        game.show_menu()
        game.key("space")
        frame = game.settle(trial_ready, "the first trial")
        game.save(frame, f"small_desktop_{width}x{height}_trial")
        fit = game.fit()
        print(f"  picture {fit.shown[0]}x{fit.shown[1]} at ({fit.offset[0]}, {fit.offset[1]}), scale {fit.scale:.4f}")
        buttons = BUTTONS[(W, H)]

        with ctx.part("the screenshot shows the edges of the top bar, the board and the buttons"):
            check_picture_edges(frame, fit)

        # Unscaled, the same window position would be beside every button.
        with ctx.part("a click on a button, where it is shown, answers it"):
            point = telling_point(fit, buttons[:3], hit=True)
            print(f"  clicking game point {point}")
            game.answer(lambda: game.click_game(*point), "the answer to the click")
            game.settle(trial_ready, "the next trial")
            expect_row(game.leave_game(), "stopped", 1, "a click on a scaled button")


def check_picture_edges(frame, fit):
    """The top bar, the board and the answer buttons are where the fit puts
    them: background outside, the border, white inside."""
    W, H = fit.game_w, fit.game_h
    bar_x, bar_y, bar_w, _ = top_bar_rect(W)
    bx, by, bw, bh = board_rect(W)
    b0, b1, b2 = BUTTONS[(W, H)][:3]
    for outside, inside_point, what in [
            ((bar_x - 12, 64), (bar_x + 20, 64), "top bar, left edge"),
            ((80, bar_y - 12), (80, bar_y + 10), "top bar, top edge"),
            ((bar_x + bar_w + 12, 100), (bar_x + bar_w - 20, 100), "top bar, right edge"),
            ((bx - 12, by + bh // 2), (bx + 20, by + bh // 2), "board, left edge"),
            ((W // 2, by - 6), (W // 2, by + 20), "board, top edge"),
            ((b2[0] - 12, b2[1] + b2[3] // 2), (b2[0] + 20, b2[1] + b2[3] // 2), "third button, left edge"),
            ((b1[0] + b1[2] + 12, b1[1] + b1[3] // 2), (b1[0] + b1[2] - 20, b1[1] + b1[3] // 2),
             "second button, right edge"),
            ((b1[0] + 30, b1[1] - 10), (b1[0] + 30, b1[1] + 14), "second button, top edge")]:
        edge_crossing(frame, fit, outside, inside_point, what)
    for gx, gy, what in [(b0[0] + b0[2] + 12, b0[1] + b0[3] // 2, "between the first two buttons"),
                         (b0[0] + b0[2] // 2, b0[1] + b0[3] + 12, "between the button rows")]:
        seen = probe(frame, fit, gx, gy)
        check(near(seen, BACKGROUND), f"{what} shows {seen}, not the background")


def scenario_small_desktop_1024x768(ctx):
    """The window fits a 1024x768 desktop and shows the whole picture."""
    check_window_on_small_desktop(ctx, 1024, 768)


def scenario_small_desktop_1024x600(ctx):
    """The window fits a 1024x600 desktop and shows the whole picture."""
    check_window_on_small_desktop(ctx, 1024, 600)


def scenario_resized_window(ctx):
    """A resized window shows the picture scaled and centred; clicks land on it.

    At its own size the window shows the picture pixel for pixel."""
    with ctx.screen(1920, 1080) as server:
        game = ctx.player(server)
        game.start()
        fit = game.fit()
        W, H = fit.game_w, fit.game_h
        buttons = BUTTONS[(W, H)]
        with ctx.part(f"the window opens at {W}x{H} inside the screen"):
            check((fit.win_w, fit.win_h) == (W, H), f"window opened at {fit.win_w}x{fit.win_h}")
            check(fit.win_x >= 0 and fit.win_y >= 0 and fit.win_x + W <= 1920 and fit.win_y + H <= 1080,
                  f"window {W}x{H}+{fit.win_x}+{fit.win_y} does not lie inside the screen")

        game.key("space")
        frame = game.settle(trial_ready, "the first trial")
        with ctx.part("at its own size the window shows the picture pixel for pixel"):
            bx, by, _, _ = board_rect(W)
            for (gx, gy), expected, what in [((5, 5), BACKGROUND, "background"),
                                             ((bx + 30, by + 30), WHITE, "board"),
                                             ((20, 64), PANEL_BORDER, "top bar border")]:
                seen = probe(frame, fit, gx, gy)
                check(seen == expected, f"{what} at game ({gx}, {gy}) shows {seen}, expected exactly {expected}")

        # Moved to the corner first, so that all of the larger window is on the screen.
        server.xdotool("windowmove", game.window, 0, 0)
        server.xdotool("windowsize", game.window, 1900, 1060)
        wait_geometry(game, lambda g: g == (0, 0, 1900, 1060), "after moving and resizing")
        fit = game.fit()
        ox, _ = fit.offset
        print(f"  window 1900x1060: scale {fit.scale:.4f}, picture {fit.shown[0]}x{fit.shown[1]} at {fit.offset}")

        def scaled_trial(frame, fit):
            # Left of the picture is margin; unscaled, the top bar would be there.
            return trial_ready(frame, fit) and near(frame.pixel(fit.win_x + ox // 2, fit.win_y + 64), BACKGROUND)

        with ctx.part("the picture is scaled to the resized window, centred, with background margins"):
            frame = game.settle(scaled_trial, "the trial scaled into the resized window")
            game.save(frame, "resized_1900x1060_trial")
            for wy in range(0, 1060, 53):
                for wx in (0, ox // 2, ox - 2, 1900 - ox + 1, 1900 - ox // 2, 1899):
                    seen = frame.pixel(fit.win_x + wx, fit.win_y + wy)
                    check(near(seen, BACKGROUND), f"margin at window ({wx}, {wy}) shows {seen}")
            check_picture_edges(frame, fit)

        # Shown there, a gap between the buttons; unscaled, the same window
        # position would be on a button.
        with ctx.part("clicks between the buttons and in the margin answer nothing"):
            gap = telling_point(fit, buttons[:3], hit=False)
            print(f"  clicking game point {gap} and the margin beside it")
            game.click_game(*gap)
            game.click_screen(fit.win_x + ox // 2, fit.to_screen(*gap)[1])
            end = time.monotonic() + 2.0
            while time.monotonic() < end:
                check(not toast_shown(game.screenshot(), fit), "a click between the buttons or in the margin answered")
                time.sleep(0.1)
            expect_row(game.leave_game(), "stopped", 0, "clicks between the buttons and in the margin")

        # Unscaled, the same window position would be beside every button.
        with ctx.part("a click on a button, where it is shown, answers it"):
            game.key("space")
            game.settle(trial_ready, "a trial")
            point = telling_point(fit, buttons[:3], hit=True)
            print(f"  clicking game point {point}")
            game.answer(lambda: game.click_game(*point), "the answer to the click")
            game.settle(trial_ready, "the next trial")
            expect_row(game.leave_game(), "stopped", 1, "a click on a shown button")


def wait_geometry(game, wanted, what):
    end = time.monotonic() + SCREEN_DEADLINE
    while not wanted(game.geometry()):
        check(time.monotonic() < end, f"{what}: the window is {game.geometry()}")
        time.sleep(0.1)


def scenario_fullscreen_toggle(ctx):
    """F11 puts the window over the whole screen and F11 again takes it back."""
    with ctx.screen(1920, 1080, window_manager=True) as server:
        game = ctx.player(server)
        game.start()
        time.sleep(SETTLE_SECONDS)
        before = game.geometry()
        check(before[2:] != (1920, 1080), f"the window opened full screen: {before}")
        with ctx.part("F11 makes the window cover the screen"):
            game.key("F11")
            wait_geometry(game, lambda g: g == (0, 0, 1920, 1080), "after F11")
            frame = game.settle(is_menu, "the menu in full screen")
            game.save(frame, "fullscreen_menu")
        with ctx.part("F11 again brings the window back"):
            game.key("F11")
            wait_geometry(game, lambda g: g[2:] == before[2:], f"after F11 again (was {before})")
            game.settle(is_menu, "the menu in the window again")
        check(game.rows() == [], "toggling full screen started a game")


def scenario_no_display(ctx):
    """Without any display the program says so and ends at once."""
    game = ctx.player(None)
    start = time.monotonic()
    proc = subprocess.Popen([str(game.executable)], env=game.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            start_new_session=True)
    try:
        _, err = proc.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        stop_process(proc)
        raise Failure("still running 20 s after starting without a display")
    elapsed = time.monotonic() - start
    print(f"  exited with status {proc.returncode} after {elapsed:.3f} s")
    lines = err.decode(errors="replace").splitlines()
    check(proc.returncode == 1, f"exit status {proc.returncode}, expected 1; stderr: {lines}")
    check(len(lines) == 1 and lines[0].startswith("no display found"),
          f"standard error should be one line beginning 'no display found': {lines}")
    check(elapsed < 10.0, f"took {elapsed:.1f} s to give up")
    check(game.rows() == [], "a session row was written without a display")


def scenario_sigterm(ctx):
    """SIGTERM ends the program with status 0 and writes an open game's row."""
    with ctx.screen(1920, 1080) as server:
        game = ctx.player(server)
        with ctx.part("SIGTERM on the menu: status 0, no row"):
            game.start()
            time.sleep(SETTLE_SECONDS)
            status = game.terminate()
            check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")
            check(game.rows() == [], "a session row was written")

        with ctx.part("SIGTERM during a game: status 0, the game's row as stopped"):
            game.start()
            time.sleep(SETTLE_SECONDS)
            game.play_answers(1)
            status = game.terminate()
            check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")
            rows = game.rows()
            check(len(rows) == 1, f"expected one session row, found {rows}")
            expect_row(rows[0], "stopped", 1, "SIGTERM during a game")


FAKETIME_LIBRARY = Path("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1")


def fake_clock(game):
    """Runs `game` under libfaketime with a wall clock offset read from a file
    at every reading (the steady clock left alone, as when a person or the
    network sets a computer's clock); returns a function that sets the
    offset in seconds."""
    offset_file = game.scratch / "faketime-offset"
    offset_file.write_text("+0")
    game.extra_env.update(LD_PRELOAD=str(FAKETIME_LIBRARY), FAKETIME_TIMESTAMP_FILE=str(offset_file),
                          FAKETIME_NO_CACHE="1", DONT_FAKE_MONOTONIC="1",
                          # A sanitizer build wants its runtime first; libfaketime only wraps clock calls.
                          ASAN_OPTIONS=":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                              "verify_asan_link_order=0"])))

    def set_offset(seconds):
        offset_file.write_text(f"{seconds:+d}")
    return set_offset


def expect_clock_set_back(row, what):
    """A row of a game whose clock went back two hours after it began: the
    end reads before the start, and the length is what the game lasted."""
    check(row["ended_at"] < row["started_at"], f"{what}: ended {row['ended_at']}, began {row['started_at']}")
    duration = int(row["duration_seconds"])
    check(0 <= duration < 600, f"{what}: duration {duration}")


def scenario_clock_set_back(ctx):
    """The wall clock set back two hours mid-game loses no game: left with
    Escape, or killed and recovered at the next start."""
    check(FAKETIME_LIBRARY.exists(), f"no {FAKETIME_LIBRARY} (scripts/deps.sh installs faketime)")
    with ctx.screen(1920, 1080) as server:
        game = ctx.player(server)
        set_offset = fake_clock(game)

        def two_answers_then_back():
            game.start()
            time.sleep(SETTLE_SECONDS)
            game.play_answers(2)
            set_offset(-7200)

        with ctx.part("Escape after the clock went back: the row, a length of no less than 0"):
            two_answers_then_back()
            row = game.leave_game()
            expect_row(row, "stopped", 2, "left after the clock went back")
            expect_clock_set_back(row, "left after the clock went back")
            status = game.terminate()
            check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")

        with ctx.part("killed after the clock went back: the next start writes the row, nothing set aside"):
            set_offset(0)
            two_answers_then_back()
            game.answer(lambda: game.key("space"), "the answer to trial 3")
            game.settle(trial_ready, "trial 4")
            game.proc.send_signal(signal.SIGKILL)
            game.proc.wait(timeout=SCREEN_DEADLINE)
            check(len(game.rows()) == 1, f"rows before the next start: {game.rows()}")
            game.start()
            rows = game.wait_rows(2)
            expect_row(rows[1], "stopped", 3, "recovered after the clock went back")
            expect_clock_set_back(rows[1], "recovered after the clock went back")
            folder = game.session_file.parent
            leftovers = sorted(p.name for p in folder.iterdir() if p.name not in (SESSION_FILE, CHOICES_FILE))
            check(leftovers == [], f"left in the session folder: {leftovers}")
            # The killed game is the last one, though its answers after the
            # clock went back came "before" its first.
            choices = (folder / CHOICES_FILE).read_text(encoding="utf-8")
            check("\nstopped_level 1\n" in choices, f"the kept choices: {choices!r}")
            status = game.terminate()
            check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")


@contextlib.contextmanager
def file_locked(path):
    """Holds the advisory lock of `path` from another process (a backup
    program, another copy of the game) until the block ends."""
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists():
        # As the game makes it: an empty file found later gets no header.
        path.write_bytes(b"game,status,started_at,ended_at,duration_seconds,language,levels_cleared,"
                         b"correct_actions,wrong_actions,hints_used,restarts,score\r\n")
    holder = subprocess.Popen([sys.executable, "-c",
                               "import fcntl, sys; f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); "
                               "print('held', flush=True); sys.stdin.read()", str(path)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, start_new_session=True)
    try:
        check(holder.stdout.readline().strip() == b"held", "the lock holder did not start")
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=SCREEN_DEADLINE)


def scenario_session_file_locked(ctx):
    """Another process holding the session file's lock holds up nothing: the
    window answers, SIGTERM ends the game, and the row is written once the
    lock is free (at the latest at the next start)."""
    with ctx.screen(1920, 1080) as server:
        game = ctx.player(server)
        with ctx.part("Escape shows the menu and the row waits while the file is locked; then it is written"):
            game.start()
            time.sleep(SETTLE_SECONDS)
            game.play_answers(1)
            with file_locked(game.session_file):
                game.key("Escape")
                game.settle(is_menu, "the menu after Escape, the file locked")
                check(game.rows() == [], "a row was written under another process's lock")
                game.key("space")
                game.settle(trial_ready, "a new game's first trial, the file locked")
                game.answer(lambda: game.key("space"), "an answer, the file locked")
            rows = game.wait_rows(1)
            expect_row(rows[0], "stopped", 1, "the game left while the file was locked")

        with ctx.part("SIGTERM ends the game at once while the file is locked; the next start writes the row"):
            with file_locked(game.session_file):
                status = game.terminate(deadline=10)
                check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")
                check(len(game.rows()) == 1, "a row was written under another process's lock")
            game.start()
            rows = game.wait_rows(2)
            expect_row(rows[1], "stopped", 1, "the game ended by SIGTERM while the file was locked")
            status = game.terminate()
            check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")


def scenario_key_flood_then_sigterm(ctx):
    """Ten seconds of F11 and other keys at up to a thousand a second, then
    SIGTERM: the program ends promptly, with status 0."""
    keys = ["F11", "space", "Right", "F11", "Return", "Down"] * 1700
    with ctx.screen(1920, 1080, window_manager=True) as server:
        game = ctx.player(server)
        game.start()
        time.sleep(SETTLE_SECONDS)
        flood = subprocess.Popen(["xdotool", "key", "--delay", "1", *keys], env=server.env(),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            flood.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        finally:
            stop_process(flood)
        game.expect_running()
        started = time.monotonic()
        # Ten seconds of input once took longer than that to get through.
        status = game.terminate(deadline=8)
        print(f"  ended {time.monotonic() - started:.2f} s after SIGTERM")
        check(status == 0, f"exit status {status}; stderr: {game.stderr_text()}")


def scenario_playthrough(ctx):
    """A whole game by Space alone, a game left with Escape, then SIGTERM.

    Prints the rows. Takes a few minutes, so scripts/xvfb_playthrough.sh runs
    it rather than the test suites."""
    with ctx.screen(1920, 1080) as server:
        game = ctx.player(server)
        game.start()
        time.sleep(SETTLE_SECONDS)
        game.key("space")
        for level in range(1, 21):
            for trial in range(1, 6):
                game.settle(trial_ready, f"level {level}, trial {trial}")
                game.answer(lambda: game.key("space"), f"the answer to level {level}, trial {trial}")
            game.settle(summary_shown, f"the summary of level {level}")
            game.key("space")
            print(f"  level {level} done", flush=True)
        game.settle(is_menu, "the menu after the final summary")
        rows = game.wait_rows(1)
        expect_row(rows[0], "completed", 100, "the whole game")
        game.key("space")
        game.settle(trial_ready, "a new game")
        game.answer(lambda: game.key("space"), "the answer to Space")
        game.settle(trial_ready, "the next trial")
        expect_row(game.leave_game(), "stopped", 1, "a game left with Escape")
        status = game.terminate()
        check(status == 0, f"exit status {status}")
        print(f"  exit status: {status}")
        print(game.session_file.read_text(encoding="utf-8"), end="")


SCENARIOS = {
    "one_press_one_action": scenario_one_press_one_action,
    "small_desktop_1024x768": scenario_small_desktop_1024x768,
    "small_desktop_1024x600": scenario_small_desktop_1024x600,
    "resized_window": scenario_resized_window,
    "fullscreen_toggle": scenario_fullscreen_toggle,
    "no_display": scenario_no_display,
    "sigterm": scenario_sigterm,
    "clock_set_back": scenario_clock_set_back,
    "session_file_locked": scenario_session_file_locked,
    "key_flood_then_sigterm": scenario_key_flood_then_sigterm,
    "playthrough": scenario_playthrough,
}

TOOLS = ["Xvfb", "xdotool", "xwininfo", "xprop", "xev", "import"]


def run_scenario(name, executable, artifacts):
    """Runs one scenario in a scratch folder; True when every part held."""
    with tempfile.TemporaryDirectory(prefix=f"mirel-xvfb-{name}-") as scratch:
        ctx = Context(executable, Path(artifacts) / name, Path(scratch))
        try:
            SCENARIOS[name](ctx)
        except Failure as failure:
            ctx.failures.append(str(failure))
            print(f"  FAILED: {failure}")
            for player in ctx.players:
                if player.last_frame is not None:
                    print(f"  last screenshot: {player.save(player.last_frame, 'failure')}")
        finally:
            for player in ctx.players:
                player.stop()
        if ctx.failures:
            for player in ctx.players:
                err = player.stderr_text().strip()
                if err:
                    print(f"  the game's standard error:\n{err}")
        return not ctx.failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--executable", help="the built series_reasoning")
    parser.add_argument("--artifacts", default="xvfb_artifacts", help="where screenshots go")
    parser.add_argument("--list", action="store_true", help="list the scenarios")
    parser.add_argument("scenarios", nargs="*")
    args = parser.parse_args()
    if args.list:
        for name, fn in SCENARIOS.items():
            print(f"{name}: {fn.__doc__.splitlines()[0]}")
        return 0
    unknown = [s for s in args.scenarios if s not in SCENARIOS]
    if unknown or not args.scenarios or not args.executable:
        parser.error(f"give --executable and scenarios from: {', '.join(SCENARIOS)}")
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        print(f"missing tools: {' '.join(missing)} (scripts/deps.sh installs them)")
        return 1

    # A test runner's timeout sends SIGTERM: leave through the clean-up path.
    def interrupted(signum, _frame):
        raise KeyboardInterrupt(f"signal {signum}")

    signal.signal(signal.SIGTERM, interrupted)
    failed = []
    for name in args.scenarios:
        print(f"{name}:", flush=True)
        started = time.monotonic()
        try:
            ok = run_scenario(name, Path(args.executable).resolve(), Path(args.artifacts).resolve())
        except Exception:
            traceback.print_exc()
            ok = False
        print(f"{'PASS' if ok else 'FAIL'} {name} ({time.monotonic() - started:.1f} s)", flush=True)
        if not ok:
            failed.append(name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
