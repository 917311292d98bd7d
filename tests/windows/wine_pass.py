#!/usr/bin/python3
"""The Windows pass of ./test: the cross-built programs and packages under
Debian's Wine (64-bit).

    wine_pass.py --build build-win --source . --zip <zip> --installer <setup.exe>
    wine_pass.py ... --only units|game|installer   (one part, while working on it)

1. Test programs. Every program listed in build-win/windows_test_programs.txt
   runs once (the test program once per test file, with that file's cases:
   a line "<program>\t<tests/test_x.cpp>"), all under one persistent
   wineserver, in a prefix created
   headless (WINEDLLOVERRIDES=mscoree,mshtml= so no installer dialog waits)
   for a user whose name is Hangul, with SDL's dummy video driver, under
   LANG=ko_KR.UTF-8. The programs about text at the system's edges run once
   more under LANG=C, where Wine's ANSI code page cannot hold Hangul at all.
   WINEPATH is never set: a program finds its DLLs beside itself, as in the
   package, or does not start.
2. The packaged game. The zip, unzipped into a Hangul-named folder of a fresh
   prefix, is started under Xvfb. A first run answers a trial and is ended
   with TerminateProcess (taskkill /F): it leaves its journal under %APPDATA%
   and no row. The second run must write that game's "stopped" row first,
   open its window, read the shipped font from its own folder, print its
   banner, play a whole game by keyboard, write the "completed" row, keep
   nothing beside itself nor any journal beside the records, and end with
   status 0 when its window is closed (Alt+F4).
3. The installer. Its script's settings (per user, no administrator rights,
   HKCU only), then a silent install into a fresh prefix (files, shortcuts,
   the Apps & features entry), a record written, and a silent uninstall that
   removes what was installed and leaves the record.

Each program's test cases and each scenario count; the last line is
"N passed, N failed". Logs and screenshots go to build-win/wine_artifacts/.
Only Python's standard library is used.
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import traceback
import zipfile
from pathlib import Path

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
USER_NAME = "홍길동"
# Folders a player makes; the game must not care.
UNZIP_FOLDER = "내려받기"
KOREAN = "ko_KR.UTF-8"
# The Windows side of Wine takes its locale, and so its ANSI code page, from
# LANG: 949 under Korean, 1252 under C. Under C, LC_CTYPE keeps the Linux
# side's file names in UTF-8, or Wine could not reach the Hangul profile
# folder at all (it would name the user "???").
LOCALES = {
    KOREAN: {"LANG": KOREAN},
    "C": {"LANG": "C", "LC_CTYPE": "C.UTF-8"},
}
# Programs whose subject is text at the system's edges (paths, environment,
# fonts by file name, the session file in the Hangul profile, its lock and
# journal files in a Hangul folder): run again under the C locale.
# (test_session_logger and test_session_journal are not among them:
# GoogleTest makes the file it captures standard error in through the ANSI
# code page, which under C cannot name the Hangul profile's temporary folder,
# and Wine takes TEMP from the prefix, not from the environment. The session
# file in a Hangul folder under C is test_windows' HangulProfile case.)
EDGE_PROGRAMS = ("test_windows", "test_os_text", "test_platform_utils", "test_session_files")
PROGRAM_TIMEOUT = 600
SESSION_FILE = "orvel_52_series_reasoning_sessions.csv"
# The player's kept choices and the last game's level, beside the records.
CHOICES_FILE = "orvel_52_series_reasoning_preferences.txt"
JOURNALS = "orvel_52_series_reasoning-*.journal"
SESSION_HEADER = ("game,status,started_at,ended_at,duration_seconds,language,levels_cleared,"
                  "correct_actions,wrong_actions,hints_used,restarts,score")


class Failure(Exception):
    """A check that did not hold; the message says what was seen."""


def check(condition, message):
    if not condition:
        raise Failure(message)


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0
        self.skipped = 0

    def add(self, name, passed, failed, skipped=0, note=""):
        self.passed += passed
        self.failed += failed
        self.skipped += skipped
        status = "ok" if failed == 0 else "FAILED"
        extra = f", {skipped} skipped" if skipped else ""
        print(f"[wine] {name}: {passed} passed, {failed} failed{extra} — {status}{note}", flush=True)


# ----------------------------------------------------------------- Wine


class Prefix:
    """A Wine prefix of its own for one part of the pass, for the Hangul user,
    with its own home folder (so Wine links no shell folder into the real
    home) and winemenubuilder off (so nothing lands in the real menus)."""

    def __init__(self, root, name):
        self.root = Path(root) / name
        self.path = self.root / "prefix"
        self.home = self.root / "home"

    def env(self, lang=KOREAN, **extra):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("WINE", "LC_")) and k not in ("DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE")}
        env.update(
            WINEPREFIX=str(self.path),
            WINELOADER=WINE,
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
            USER=USER_NAME,
            LOGNAME=USER_NAME,
            HOME=str(self.home),
            SDL_AUDIODRIVER="dummy",
            **LOCALES[lang],
        )
        env.update(extra)
        return env

    def create(self):
        shutil.rmtree(self.root, ignore_errors=True)
        self.home.mkdir(parents=True)
        started = time.monotonic()
        subprocess.run([WINE, "wineboot", "--init"], env=self.env(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300, check=False)
        self.wait()
        check(self.user_dir().is_dir(), f"Wine made no profile folder {self.user_dir()}")
        return time.monotonic() - started

    def wait(self, timeout=300):
        subprocess.run([WINESERVER, "-w"], env=self.env(), timeout=timeout, check=False)

    def kill(self):
        subprocess.run([WINESERVER, "-k"], env=self.env(), stderr=subprocess.DEVNULL, timeout=60, check=False)

    def drive_c(self):
        return self.path / "drive_c"

    def user_dir(self):
        return self.drive_c() / "users" / USER_NAME

    def appdata(self):
        return self.user_dir() / "AppData" / "Roaming"

    def local_appdata(self):
        return self.user_dir() / "AppData" / "Local"

    def remove(self):
        self.kill()
        shutil.rmtree(self.root, ignore_errors=True)


@contextlib.contextmanager
def persistent_wineserver(prefix):
    """One wineserver for every program started in the prefix meanwhile."""
    server = subprocess.Popen([WINESERVER, "-f", "-p"], env=prefix.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        yield server
    finally:
        prefix.kill()
        with contextlib.suppress(subprocess.TimeoutExpired):
            server.wait(timeout=30)
        if server.poll() is None:
            server.kill()


# ----------------------------------------------------------------- 1. test programs

GTEST_COUNT = {
    "passed": re.compile(r"^\[  PASSED  \] (\d+) tests?", re.M),
    "failed": re.compile(r"^\[  FAILED  \] (\d+) tests?, listed below", re.M),
    "skipped": re.compile(r"^\[  SKIPPED \] (\d+) tests?", re.M),
}


def run_program(prefix, run, lang, artifacts, extra_env):
    """Runs one listed run once; returns (passed, failed, skipped, note)."""
    program = run.program
    log = artifacts / f"{run.name}-{lang.split('.')[0]}.log"
    env = prefix.env(lang=lang, SDL_VIDEODRIVER="dummy", MIREL_EXPECT_HANGUL_PROFILE="1", **extra_env)
    command = [WINE, str(program), "--gtest_color=no"]
    if run.gtest_filter:
        command.append(f"--gtest_filter={run.gtest_filter}")
    started = time.monotonic()
    # Into a file, not a pipe: a Wine service that a program starts keeps its
    # standard handles open long after the program has ended.
    with open(log, "wb") as out:
        try:
            code = subprocess.run(command, env=env, cwd=program.parent,
                                  stdout=out, stderr=subprocess.STDOUT, timeout=PROGRAM_TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            code = None
    output = log.read_bytes().decode("utf-8", "replace") + ("\n(timed out)\n" if code is None else "")
    seconds = time.monotonic() - started
    counts = {k: int(m.group(1)) if (m := p.search(output)) else 0 for k, p in GTEST_COUNT.items()}
    note = f" ({seconds:.0f} s)"
    if code == 0 and counts["failed"] == 0:
        if not any(counts.values()):  # a plain program: its exit status is its result
            return 1, 0, 0, note
        return counts["passed"], 0, counts["skipped"], note
    # A crash, a missing DLL or a time-out leaves no summary: one failure.
    failed = max(counts["failed"], 1)
    tail = "\n".join(output.splitlines()[-15:])
    return counts["passed"], failed, counts["skipped"], f"{note}, exit status {code}; log {log}\n{tail}"


class Run:
    """One run of a listed program: a plain program, or the test program with
    the cases of one test file (a GoogleTest filter naming their suites)."""

    def __init__(self, name, program, gtest_filter=None):
        self.name = name
        self.program = program
        self.gtest_filter = gtest_filter


# The suites a test file declares: TEST(Suite, ...), TEST_F, TEST_P, typed tests.
SUITE_DECLARATION = re.compile(r"^\s*(?:TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\(\s*(\w+)\s*,", re.M)


def listed_suites(prefix, program, artifacts, extra_env):
    """The test suites the program holds, as --gtest_list_tests names them
    ("Suite", or "Prefix/Suite" for a parameterised one), in their order."""
    log = artifacts / f"{program.stem}-list.txt"
    env = prefix.env(SDL_VIDEODRIVER="dummy", **extra_env)
    with open(log, "wb") as out:
        result = subprocess.run([WINE, str(program), "--gtest_list_tests"], env=env, cwd=program.parent,
                                stdout=out, stderr=subprocess.STDOUT, timeout=PROGRAM_TIMEOUT)
    text = log.read_bytes().decode("utf-8", "replace")
    check(result.returncode == 0, f"{program.name} --gtest_list_tests ended with status {result.returncode}:\n{text[-2000:]}")
    suites = []
    for line in text.splitlines():
        name = line.split("#")[0].strip()  # "Suite/0.  # TypeParam = int" for a typed one
        if line[:1].strip() and name.endswith("."):
            suites.append(name[:-1])
    return suites


def planned_runs(args, prefix, artifacts, extra_env):
    """The runs windows_test_programs.txt asks for, in its order. Each suite
    of the test program runs in the run of the file that declares it; a suite
    that no listed file declares runs in a run of its own, never not at all."""
    lines = [line for line in (args.build / "windows_test_programs.txt").read_text().splitlines() if line.strip()]
    runs = []
    suites_of = {}
    taken = {}
    for line in lines:
        program, _, source = line.partition("\t")
        program = Path(program)
        if not source:
            runs.append(Run(program.stem, program))
            continue
        if program not in suites_of:
            suites_of[program] = listed_suites(prefix, program, artifacts, extra_env)
            taken[program] = set()
        declared = set(SUITE_DECLARATION.findall(Path(source).read_text(encoding="utf-8")))
        mine = [suite for suite in suites_of[program]
                if suite not in taken[program] and any(part in declared for part in suite.split("/"))]
        taken[program].update(mine)
        if mine:
            runs.append(Run(Path(source).stem, program, ":".join(f"{suite}.*" for suite in mine)))
    for program, suites in suites_of.items():
        left = [suite for suite in suites if suite not in taken[program]]
        if left:
            runs.append(Run(f"{program.stem}-other-suites", program, ":".join(f"{suite}.*" for suite in left)))
    return runs


def test_programs(args, results, artifacts):
    prefix = Prefix(args.work, "units")
    seconds = prefix.create()
    print(f"[wine] prefix for the test programs made in {seconds:.0f} s: {prefix.path}", flush=True)
    # Wine's code page for each locale, which the test programs confirm.
    runs = [(KOREAN, {"MIREL_EXPECT_ACP": "949"})]
    runs += [("C", {"MIREL_EXPECT_ACP": "1252"})]
    # A display for Wine itself (the programs draw through SDL's dummy driver):
    # without one Wine can make no console, which a test needs.
    with x_server() as x, persistent_wineserver(prefix):
        extra_env = {"DISPLAY": x.display}
        # Wine starts its services with the first program; they start here.
        subprocess.run([WINE, "cmd", "/c", "exit"], env=prefix.env(DISPLAY=x.display), timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        try:
            planned = planned_runs(args, prefix, artifacts, extra_env)
        except Failure as e:
            results.add("test programs listed", 0, 1, note=f"\n{e}")
            planned = []
        for lang, extra in runs:
            extra = {**extra, **extra_env}
            for run in planned:
                if lang != KOREAN and run.name not in EDGE_PROGRAMS:
                    continue
                passed, failed, skipped, note = run_program(prefix, run, lang, artifacts, extra)
                results.add(f"{run.name} (LANG={lang})", passed, failed, skipped, note)
    prefix.remove()


# ----------------------------------------------------------------- X server


class Xvfb:
    def __init__(self, width, height):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        check(number.isdigit(), "Xvfb did not start")
        self.display = f":{number}"

    def close(self):
        self.process.terminate()
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(timeout=10)
        if self.process.poll() is None:
            self.process.kill()

    def run(self, *command, check_status=True):
        result = subprocess.run(list(command), env={**os.environ, "DISPLAY": self.display},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if check_status and result.returncode != 0:
            raise Failure(f"{' '.join(command)}: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout.decode(errors="replace")

    def screenshot(self, path):
        self.run("import", "-window", "root", str(path))


@contextlib.contextmanager
def x_server(width=1600, height=1000):
    server = Xvfb(width, height)
    try:
        yield server
    finally:
        server.close()


# ----------------------------------------------------------------- 2. the packaged game

# The licence folder of every DLL the package may ship; a DLL not named here
# is one whose licence nobody has looked at.
DLL_LICENCES = {
    "sdl2.dll": ["SDL2"],
    "sdl2_ttf.dll": ["SDL2_ttf", "freetype"],
    "sdl2_image.dll": ["SDL2_image"],
    "libstdc++-6.dll": ["gcc-runtime"],
    "libgcc_s_seh-1.dll": ["gcc-runtime"],
    "libwinpthread-1.dll": ["mingw-w64-runtime"],
}


def check_package_contents(args):
    with zipfile.ZipFile(args.zip) as archive:
        names = archive.namelist()
        top = {n.split("/")[0] for n in names}
        check(len(top) == 1, f"the zip holds {sorted(top)}, not one folder")
        files = {n.split("/", 1)[1]: n for n in names if not n.endswith("/")}

        def text(name):
            check(name in files, f"the zip has no {name}")
            return archive.read(files[name])

        check("series_reasoning.exe" in files, "no series_reasoning.exe")
        check("assets/fonts/malgun.ttf" in files, "no shipped font")
        dlls = [n for n in files if n.lower().endswith(".dll")]
        check(dlls, "no DLLs beside the program")
        for dll in dlls:
            folders = DLL_LICENCES.get(dll.lower())
            check(folders is not None, f"{dll} is shipped, and no licence is known for it")
            for folder in folders:
                check(any(n.startswith(f"licenses/{folder}/") for n in files), f"{dll} ships without licenses/{folder}/")
        check(any(n.startswith("licenses/stb/") for n in files), "no licence of the resizer compiled into the program")
        check(any(n.startswith("licenses/fonts/") for n in files), "no licence of the fonts")

        readme = text("README.txt")
        check(readme.startswith(b"\xef\xbb\xbf"), "README.txt has no UTF-8 byte order mark (Notepad would guess)")
        check(b"\r\n" in readme and b"\n" not in readme.replace(b"\r\n", b""), "README.txt lines do not end in CR LF")
        readme_text = readme.decode("utf-8")
        check("알 수 없는 게시자" in readme_text and "%APPDATA%" in readme_text, "README.txt misses the warning or the records")
        page = text("RESEARCH_BASIS.html").decode("utf-8")
        check('<meta charset="utf-8">' in page and "<h1>" in page, "RESEARCH_BASIS.html is no page")
        source = (args.source / "mirel" / "series_reasoning" / "RESEARCH_BASIS.md").read_text(encoding="utf-8")
        heading = next(line[2:] for line in source.splitlines() if line.startswith("# "))
        check(heading in page, "RESEARCH_BASIS.html does not hold the notes")
    return f"{len(files)} files, {len(dlls)} DLLs"



def session_rows(path):
    if not path.exists():
        return None
    return path.read_bytes()


def journal_counts(records):
    """(right, wrong) of the one journal in `records` once its game has an
    answer, else None."""
    journals = list(records.glob(JOURNALS)) if records.is_dir() else []
    if len(journals) != 1:
        return None
    with contextlib.suppress(OSError):
        lines = journals[0].read_text(encoding="utf-8").splitlines()
        if not any(line.startswith("answered ") for line in lines) or lines[-1:] != ["end"]:
            return None
        metrics = dict(line.split(" ")[1:3] for line in lines if line.startswith("metric "))
        return int(metrics.get("correct_actions", 0)), int(metrics.get("wrong_actions", 0))
    return None


def kill_mid_game(x, prefix, program, artifacts):
    """Starts the game, answers a trial and ends the program with
    TerminateProcess; returns (right, wrong) as its journal holds them."""
    records = prefix.appdata() / "mirel" / "series_reasoning" / "session_logs"
    env = prefix.env(DISPLAY=x.display)
    with open(artifacts / "killed-game-stdout.txt", "wb") as out:
        game = subprocess.Popen([WINE, str(program)], env=env, cwd=prefix.user_dir(), stdout=out,
                                stderr=subprocess.STDOUT)
        try:
            window = wait_for_window(x, game)
            x.run("xdotool", "windowfocus", "--sync", window, check_status=False)
            time.sleep(2.0)
            x.run("xdotool", "key", "Return")  # the menu starts a game
            deadline = time.monotonic() + 120
            while journal_counts(records) is None:
                check(time.monotonic() < deadline, f"no journal with an answer in {records}")
                check(game.poll() is None, f"the game ended by itself with status {game.returncode}")
                time.sleep(1.0)
                x.run("xdotool", "key", "Return")  # answers (ignored while an answer's message shows)
                time.sleep(0.5)
            subprocess.run([WINE, "taskkill", "/F", "/IM", program.name], env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60, check=False)
            try:
                game.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure("taskkill /F did not end the program")
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
    # Read once the program is gone: the journal it left is what counts.
    counts = journal_counts(records)
    check(counts is not None, f"the killed program left no whole journal: {sorted(p.name for p in records.iterdir())}")
    check(not (records / SESSION_FILE).exists(), "the killed program wrote a row")
    return counts


def play_packaged_game(args, artifacts):
    prefix = Prefix(args.work, "game")
    prefix.create()
    # Unzipped into a Hangul-named folder of the Hangul user, as a player does.
    downloads = prefix.user_dir() / UNZIP_FOLDER
    downloads.mkdir()
    with zipfile.ZipFile(args.zip) as archive:
        archive.extractall(downloads)
    folders = [p for p in downloads.iterdir() if p.is_dir()]
    check(len(folders) == 1, f"the zip holds {len(folders)} top folders, not one")
    copy = folders[0]
    before = sorted(p.relative_to(copy) for p in copy.rglob("*"))
    program = copy / "series_reasoning.exe"
    check(program.is_file(), "no series_reasoning.exe at the top of the zip's folder")
    csv = prefix.appdata() / "mirel" / "series_reasoning" / "session_logs" / SESSION_FILE

    stdout_path = artifacts / "game-stdout.txt"
    trace_path = artifacts / "game-wine-trace.txt"
    with x_server() as x, open(stdout_path, "wb") as out, open(trace_path, "wb") as trace:
        killed = kill_mid_game(x, prefix, program, artifacts)
        # The file channel's trace names every file the program opens.
        env = prefix.env(DISPLAY=x.display, WINEDEBUG="-all,trace+file")
        # Started from the user's profile, as Explorer would, not from its folder.
        game = subprocess.Popen([WINE, str(program)], env=env, cwd=prefix.user_dir(), stdout=out, stderr=trace)
        try:
            window = wait_for_window(x, game)
            x.run("xdotool", "windowfocus", "--sync", window, check_status=False)
            time.sleep(2.0)
            x.screenshot(artifacts / "game-menu.png")
            geometry = x.run("xwininfo", "-id", window)
            check("Map State: IsViewable" in geometry, f"the window is not shown:\n{geometry}")

            # A whole game: Return starts it, answers each trial (the button
            # with the focus ring, moved on by an arrow key now and then) and
            # moves on from each summary. Presses during an answer's message
            # are ignored, so pressing steadily keeps the game going whatever
            # the frame rate; it stops once the row is written.
            deadline = time.monotonic() + 900
            presses = 0
            shot_at = {1, 3, 7}
            while time.monotonic() < deadline:
                rows = session_rows(csv)
                if rows and b",completed," in rows:
                    break
                check(game.poll() is None, f"the game ended by itself with status {game.returncode}")
                if presses % 3 == 2:
                    x.run("xdotool", "key", "Right")
                x.run("xdotool", "key", "Return")
                presses += 1
                if presses in shot_at:
                    time.sleep(0.3)
                    x.screenshot(artifacts / f"game-after-{presses}-presses.png")
                time.sleep(0.35)
            else:
                raise Failure(f"no completed row after {presses} presses; file: {session_rows(csv)!r}")
            time.sleep(1.0)
            x.screenshot(artifacts / "game-final-summary.png")

            # Closing the window ends the program with status 0.
            x.run("xdotool", "windowfocus", "--sync", window, check_status=False)
            x.run("xdotool", "key", "--clearmodifiers", "alt+F4")
            try:
                status = game.wait(timeout=60)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end after Alt+F4")
            check(status == 0, f"the program ended with status {status} after its window was closed")
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
            prefix.kill()

    banner = stdout_path.read_bytes().decode("utf-8", "replace")
    check("현재 플랫폼: Windows" in banner, f"no Windows banner on the redirected output: {banner!r}")
    trace = trace_path.read_bytes().decode("utf-8", "replace")
    # Wine's trace doubles backslashes and writes other characters as \\xNNNN.
    opened_fonts = sorted({m.group(1).replace("\\\\", "\\")
                           for m in re.finditer(r'NtCreateFile.*?name=L"([^"]*\.tt[fc])"', trace, re.I)})
    shipped = f"\\{copy.name}\\assets\\fonts\\malgun.ttf"
    check(any(name.endswith(shipped) for name in opened_fonts),
          f"the shipped font was never opened; fonts opened: {opened_fonts}")

    text = session_rows(csv).decode("utf-8")
    rows = text.split("\r\n")
    check(rows[0] == SESSION_HEADER, f"unexpected header {rows[0]!r}")
    check(rows[-1] == "" and len(rows) == 4, f"expected the header and two rows, CR LF ended: {text!r}")
    # The killed game first, as its journal left it: right, wrong, score.
    fields = rows[1].split(",")
    right, wrong = killed
    check(fields[0] == "orvel_52_series_reasoning" and fields[1] == "stopped"
          and fields[7:9] == [str(right), str(wrong)] and fields[11] == str(right),
          f"the killed game ({right} right, {wrong} wrong) came back as {rows[1]!r}")
    fields = rows[2].split(",")
    check(fields[0] == "orvel_52_series_reasoning" and fields[1] == "completed", f"unexpected row {rows[2]!r}")
    check(int(fields[7]) + int(fields[8]) == 100, f"a whole game answers 100 trials: {rows[2]!r}")
    left = sorted(p.name for p in csv.parent.iterdir())
    check(left == [CHOICES_FILE, SESSION_FILE], f"beside the records after a normal exit: {left}")
    # The whole game played after the killed one is the last game: nothing
    # stopped to go on with.
    choices = (csv.parent / CHOICES_FILE).read_bytes().decode("utf-8")
    check("\nstopped_level 0\n" in choices, f"the kept choices after a whole game: {choices!r}")
    after = sorted(p.relative_to(copy) for p in copy.rglob("*"))
    check(after == before, f"the program wrote beside itself: {sorted(set(after) - set(before))}")
    prefix.remove()
    return f"{presses} key presses; rows {rows[1]} (killed game), {rows[2]}"


def wait_for_window(x, game, timeout=90):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        check(game.poll() is None, f"the program ended with status {game.returncode} before showing a window")
        found = x.run("xdotool", "search", "--onlyvisible", "--classname", "series_reasoning.exe",
                      check_status=False).split()
        if found:
            return found[-1]
        time.sleep(0.5)
    raise Failure("no window appeared")


# ----------------------------------------------------------------- 3. the installer

UNINSTALL_KEY = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\series-reasoning"


def check_installer_script(args):
    script = (args.source / "packaging" / "windows" / "installer.nsi").read_text(encoding="utf-8")
    code = "\n".join(line.split(";")[0] for line in script.splitlines())  # without comments
    check(re.search(r"^RequestExecutionLevel user$", code, re.M), "the installer does not ask for user rights only")
    check(re.search(r'^InstallDir "\$LOCALAPPDATA\\Programs\\', code, re.M),
          "the installer does not install into %LOCALAPPDATA%\\Programs")
    check("HKLM" not in code and "SHCTX" not in code and "HKEY_LOCAL_MACHINE" not in code,
          "the installer writes machine-wide registry keys")
    check("$PROGRAMFILES" not in code and "$WINDIR" not in code and "$SYSDIR" not in code,
          "the installer writes into system folders")
    check(len(re.findall(r"^\s*SetShellVarContext current$", code, re.M)) == 2,
          "the installer and uninstaller must both use the current user's Start menu and desktop")
    check("$APPDATA" not in code.split('Section "Uninstall"')[1], "the uninstaller touches %APPDATA%")
    check("RMDir /r" not in code, "the uninstaller removes folders with whatever they hold")


def registry_section(reg_file, key):
    """The lines of one key in a Wine registry file, or None."""
    text = reg_file.read_text(encoding="utf-8", errors="replace")
    match = re.search(r"^\[" + re.escape(key) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.M | re.S)
    return match.group(1) if match else None


def wine_reg_string(raw):
    """A value as Wine writes it: backslash escapes, \\xNNNN for characters beyond ASCII."""
    def unescape(m):
        code = m.group(1)
        return chr(int(code[1:], 16)) if code[0] == "x" and len(code) > 1 else code
    return re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)", unescape, raw)


def registry_values(section):
    values = {}
    for line in section.splitlines():
        m = re.match(r'^"([^"]+)"=(?:"(.*)"|dword:([0-9a-f]{8}))$', line)
        if m:
            values[m.group(1)] = wine_reg_string(m.group(2)) if m.group(2) is not None else int(m.group(3), 16)
    return values


def run_logged(command, env, log, timeout=300):
    """Runs a Wine program with its output in a file (see run_program)."""
    with open(log, "wb") as out:
        return subprocess.run(command, env=env, timeout=timeout, stdout=out, stderr=subprocess.STDOUT)


def install_and_uninstall(args, artifacts):
    prefix = Prefix(args.work, "installer")
    prefix.create()
    local_programs = prefix.local_appdata() / "Programs" / "series-reasoning"
    start_menu = prefix.appdata() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "모라벨.lnk"
    desktop = prefix.user_dir() / "Desktop" / "모라벨.lnk"
    with zipfile.ZipFile(args.zip) as archive:
        packaged = sorted({str(Path(*Path(n).parts[1:])) for n in archive.namelist()
                           if not n.endswith("/") and len(Path(n).parts) > 1})

    with x_server() as x:
        env = prefix.env(DISPLAY=x.display)
        result = run_logged([WINE, str(args.installer), "/S"], env, artifacts / "installer.log")
        prefix.wait()
        check(result.returncode == 0, f"the installer ended with status {result.returncode}")
        installed = sorted(str(p.relative_to(local_programs)) for p in local_programs.rglob("*") if p.is_file())
        check(installed == sorted(packaged + ["uninstall.exe"]),
              f"installed files differ from the zip's: missing {sorted(set(packaged) - set(installed))}, "
              f"extra {sorted(set(installed) - set(packaged) - {'uninstall.exe'})}")
        check((local_programs / "assets" / "icons").is_dir(), "the empty assets\\icons folder was not made")
        for link in (start_menu, desktop):
            check(link.is_file(), f"no shortcut {link}")
            target = "series_reasoning.exe".encode("utf-16-le")
            check(target in link.read_bytes() or b"series_reasoning.exe" in link.read_bytes(),
                  f"the shortcut {link.name} does not lead to the program")

        # The registry is written to its files when the wineserver ends.
        prefix.kill()
        values = registry_values(registry_section(prefix.path / "user.reg", UNINSTALL_KEY) or "")
        check(values.get("DisplayName") == "모라벨", f"Apps & features entry: {values}")
        check(values.get("UninstallString", "").endswith('\\uninstall.exe"'), f"no uninstall command: {values}")
        check(values.get("InstallLocation", "").lower().endswith(r"appdata\local\programs\series-reasoning"),
              f"unexpected install location: {values.get('InstallLocation')}")
        check(values.get("NoModify") == 1 and values.get("NoRepair") == 1, f"modify/repair offered: {values}")
        check("series-reasoning" not in (prefix.path / "system.reg").read_text(encoding="utf-8", errors="replace"),
              "the installer wrote to HKEY_LOCAL_MACHINE")

        # A record the player made; the uninstaller must leave it.
        records = prefix.appdata() / "mirel" / "series_reasoning" / "session_logs"
        records.mkdir(parents=True)
        record = records / SESSION_FILE
        record.write_bytes((SESSION_HEADER + "\r\norvel_52_series_reasoning,completed,2025-03-14T09:00:00,"
                            "2025-03-14T09:16:35,995,ko,0,93,7,0,0,93\r\n").encode())
        kept = record.read_bytes()

        result = run_logged([WINE, str(local_programs / "uninstall.exe"), "/S"], env, artifacts / "uninstaller.log")
        prefix.wait()  # the uninstaller runs on from a copy of itself
        check(result.returncode == 0, f"the uninstaller ended with status {result.returncode}")
        check(not local_programs.exists(), f"left behind: {sorted(str(p) for p in local_programs.rglob('*'))}")
        check(not start_menu.exists() and not desktop.exists(), "a shortcut is left behind")
        check(record.read_bytes() == kept, "the player's records did not survive uninstalling")
        prefix.kill()
        check(registry_section(prefix.path / "user.reg", UNINSTALL_KEY) is None, "the Apps & features entry stays")
    prefix.remove()


# ----------------------------------------------------------------- main


def scenario(results, name, function, *arguments):
    started = time.monotonic()
    try:
        detail = function(*arguments)
        results.add(name, 1, 0, note=f" ({time.monotonic() - started:.0f} s)" + (f"; {detail}" if detail else ""))
    except Exception as e:  # noqa: BLE001 - every failure is reported and counted
        message = str(e) if isinstance(e, Failure) else traceback.format_exc()
        results.add(name, 0, 1, note=f" ({time.monotonic() - started:.0f} s)\n{message}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--zip", type=Path, required=True)
    parser.add_argument("--installer", type=Path, required=True)
    parser.add_argument("--only", choices=("units", "game", "installer"))
    args = parser.parse_args()
    args.build = args.build.resolve()
    args.work = args.build / "wine"
    artifacts = args.build / "wine_artifacts"
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    results = Results()
    started = time.monotonic()

    if args.only in (None, "units"):
        test_programs(args, results, artifacts)
    if args.only in (None, "game"):
        scenario(results, "package contents", check_package_contents, args)
        scenario(results, "packaged game under Xvfb", play_packaged_game, args, artifacts)
    if args.only in (None, "installer"):
        scenario(results, "installer script settings", check_installer_script, args)
        scenario(results, "install and uninstall", install_and_uninstall, args, artifacts)

    print(f"[wine] the Windows pass took {time.monotonic() - started:.0f} s", flush=True)
    skipped = f", {results.skipped} skipped" if results.skipped else ""
    print(f"{results.passed} passed, {results.failed} failed{skipped}")
    return 0 if results.failed == 0 else 1


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
