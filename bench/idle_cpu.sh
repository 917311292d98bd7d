#!/usr/bin/env bash
# idle_cpu.sh: how much CPU the running game takes while nobody touches it.
#
# Starts a private Xvfb (1920x1080x24, so the game opens at 1440 x 900),
# starts the real game executable from a build directory, drives it into each
# state with key presses (xdotool), and for each state reads the game's
# utime + stime from /proc/<pid>/stat over a window in which no input
# arrives. Prints the share of one core per state, and the X server's share
# over the same windows.
#
#   bench/idle_cpu.sh [BUILD_DIR]        (default: build)
#
# Environment:
#   IDLE_SECONDS=10            length of each sampling window
#   IDLE_SKIP_GAME_COMPLETE=1  do not play through all 20 levels (saves ~3 min)
#   IDLE_DISPLAY=97            first X display number to try
# Anything else in the environment reaches the game unchanged, e.g.
# SDL_FRAMEBUFFER_ACCELERATION=0 to compare SDL's two ways of presenting.
#
# The script builds nothing. It installs xdotool with apt-get only when it is
# missing. The game runs from a throw-away copy laid out like an installed
# program, with HOME and XDG_DATA_HOME in a temporary directory, so its
# session log lands there and not in the source tree.

set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(cd "$here/.." && pwd)"
build_dir="${1:-build}"
sample_seconds="${IDLE_SECONDS:-10}"
budget_percent=5

executable="$build_dir/series_reasoning"
if [[ ! -x "$executable" ]]; then
  echo "idle_cpu.sh: no game executable at $executable (build the series_reasoning target first)" >&2
  exit 2
fi

for tool in Xvfb python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "idle_cpu.sh: $tool is required" >&2
    exit 2
  fi
done
if ! command -v xdotool >/dev/null; then
  echo "xdotool is missing; installing it with apt-get"
  if [[ $(id -u) -ne 0 ]]; then
    echo "idle_cpu.sh: not root; install xdotool (Debian package xdotool) first" >&2
    exit 2
  fi
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xdotool >/dev/null
fi

clk_tck="$(getconf CLK_TCK)"

# ------------------------------------------------------------------ machine

echo "machine : $(nproc) cores online, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "load    : $(cut -d' ' -f1-3 /proc/loadavg) (1/5/15 min; other programs do not count in the figures)"
echo "game    : $executable"

# ------------------------------------------------------------------ cleanup

work="$(mktemp -d /tmp/mirel-idle-cpu.XXXXXX)"
xvfb_pid=""
game_pid=""
cleanup() {
  if [[ -n "$game_pid" ]] && kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$game_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ------------------------------------------------------------------ X server

display_number="${IDLE_DISPLAY:-97}"
while [[ -e "/tmp/.X${display_number}-lock" || -e "/tmp/.X11-unix/X${display_number}" ]]; do
  display_number=$((display_number + 1))
done
export DISPLAY=":${display_number}"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -e "/tmp/.X11-unix/X${display_number}" ]] && break
  sleep 0.1
done
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "idle_cpu.sh: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
echo "display : $DISPLAY (Xvfb pid $xvfb_pid, 1920x1080x24)"

# ------------------------------------------------------------------ the game

# An installed layout: <prefix>/bin/<program> with its data in
# <prefix>/share/series-reasoning/assets. The program is copied (it finds its
# data through its own real path), the data only linked.
mkdir -p "$work/prefix/bin" "$work/prefix/share/series-reasoning" "$work/home" "$work/data"
cp "$executable" "$work/prefix/bin/series_reasoning"
ln -s "$source_dir/mirel/series_reasoning/assets" "$work/prefix/share/series-reasoning/assets"

HOME="$work/home" XDG_DATA_HOME="$work/data" "$work/prefix/bin/series_reasoning" >"$work/game.log" 2>&1 &
game_pid=$!

window=""
for _ in $(seq 100); do
  window="$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | tail -n1 || true)"
  [[ -n "$window" ]] && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z "$window" ]]; then
  echo "idle_cpu.sh: the game's window did not appear; its output:" >&2
  cat "$work/game.log" >&2
  exit 1
fi
echo "window  : $window (game pid $game_pid)"

# ------------------------------------------------------------------ sampling

# utime + stime of a process (all its threads), in clock ticks.
ticks() {
  local stat
  stat="$(cat "/proc/$1/stat")"
  stat="${stat##*) }"  # drop "pid (comm) "; fields now start at 3 (state)
  # shellcheck disable=SC2086
  set -- $stat
  echo $(( ${12} + ${13} ))  # fields 14 and 15
}

now() { date +%s.%N; }

press() {
  kill -0 "$game_pid" 2>/dev/null || { echo "idle_cpu.sh: the game has exited" >&2; exit 1; }
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$1"
}

# Accumulated figures per state: ticks of the game, ticks of Xvfb, seconds.
declare -A game_ticks=() server_ticks=() seconds=()
states=()

# sample STATE SECONDS: reads both processes over SECONDS of no input and adds
# the figures to STATE.
sample() {
  local state="$1" length="$2"
  local g0 x0 t0 g1 x1 t1
  kill -0 "$game_pid" 2>/dev/null || { echo "idle_cpu.sh: the game has exited" >&2; exit 1; }
  g0="$(ticks "$game_pid")"; x0="$(ticks "$xvfb_pid")"; t0="$(now)"
  sleep "$length"
  g1="$(ticks "$game_pid")"; x1="$(ticks "$xvfb_pid")"; t1="$(now)"
  if [[ -z "${seconds[$state]+set}" ]]; then
    states+=("$state")
    game_ticks[$state]=0; server_ticks[$state]=0; seconds[$state]=0
  fi
  game_ticks[$state]=$(( game_ticks[$state] + g1 - g0 ))
  server_ticks[$state]=$(( server_ticks[$state] + x1 - x0 ))
  seconds[$state]="$(python3 -c "print(${seconds[$state]} + $t1 - $t0)")"
}

settle=1.5  # after a key press, before sampling: the changed frame is drawn

# The toast state: sampled from 0.2 s to about 0.95 s after the answer, well
# inside the toast (72 frames at 60 frames per second: 1.2 s), so neither the
# frame that puts it up nor the one after it counts (the margins allow for a
# busy machine waking us late).
answer_sampling_toast() {
  press space
  sleep 0.2
  sample feedback 0.75
  sleep 0.6
}

echo "threads : $(awk '/^Threads:/ {print $2}' "/proc/$game_pid/status") in the game process after start"
echo
echo "sampling ${sample_seconds} s per state (feedback: 5 x 0.75 s inside the toast)"

sleep 3  # start-up: fonts, first frame
sample menu "$sample_seconds"

press i
sleep "$settle"
sample license "$sample_seconds"
press Escape
sleep "$settle"

press space
sleep "$settle"
sample playing "$sample_seconds"

for _ in 1 2 3 4 5; do answer_sampling_toast; done
sleep "$settle"
sample level_complete "$sample_seconds"

# The game writes its session row the moment the last level ends, so the row
# appearing is the sign that game_complete is on screen. Space moves on in
# every state on the way (next level, answer) and is ignored while a toast
# shows, so a press that comes too early on a slow machine only costs one
# more press.
session_row_written() { [[ -n "$(find "$work/data" -name '*.csv' 2>/dev/null)" ]]; }

if [[ "${IDLE_SKIP_GAME_COMPLETE:-0}" != 1 ]]; then
  echo "playing through levels 2..20 for game_complete (about 3 minutes) ..."
  presses=0
  last_press=0
  until session_row_written; do
    if (( presses >= 160 )); then
      echo "idle_cpu.sh: the game did not end after $presses presses; no game_complete figure" >&2
      break
    fi
    last_press="$(now)"
    press space
    presses=$((presses + 1))
    sleep 1.5
  done
  if session_row_written; then
    echo "the game ended after $presses presses (19 to move on, 95 answers, plus any that came during a toast)"
    # The last press must have come before the row was written, or it has
    # already taken the game from game_complete back to the menu.
    row_file="$(find "$work/data" -name '*.csv' | head -n1)"
    if python3 -c 'import os, sys; sys.exit(float(sys.argv[1]) >= os.path.getmtime(sys.argv[2]))' \
        "$last_press" "$row_file"; then
      sleep "$settle"
      sample game_complete "$sample_seconds"
    else
      echo "idle_cpu.sh: a press may have reached the game_complete screen; no game_complete figure" >&2
    fi
  fi
fi

threads_end="$(awk '/^Threads:/ {print $2}' "/proc/$game_pid/status")"

# Ends the game the way a window manager would (SIGTERM becomes SDL's quit
# event), so that it writes its session row.
kill "$game_pid"
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
game_pid=""

# ------------------------------------------------------------------ report

echo
printf '%-15s %9s %12s %12s   %s\n' state seconds "game % core" "Xvfb % core" "budget ${budget_percent} %"
printf '%s\n' "---------------------------------------------------------------------"
all_ok=1
for state in "${states[@]}"; do
  read -r game_pct server_pct ok < <(python3 - "${game_ticks[$state]}" "${server_ticks[$state]}" \
      "${seconds[$state]}" "$clk_tck" "$budget_percent" <<'EOF'
import sys
g, x, s, hz, budget = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
game = 100.0 * g / hz / s
server = 100.0 * x / hz / s
print(f"{game:.2f} {server:.2f} {'ok' if game <= budget else 'OVER'}")
EOF
)
  [[ "$ok" == ok ]] || all_ok=0
  printf '%-15s %9.2f %12s %12s   %s\n' "$state" "${seconds[$state]}" "$game_pct" "$server_pct" "$ok"
done
echo
echo "one clock tick is $((1000 / clk_tck)) ms: over a 10 s window that is 0.1 % of a core"
echo "game threads at the end: $threads_end"
if [[ $all_ok == 1 ]]; then
  echo "all states within ${budget_percent} % of one core"
else
  echo "some states OVER ${budget_percent} % of one core"
fi

# The session row shows the key presses arrived: 100 answers and a completed
# game when all 20 levels were played.
log="$(find "$work/data" -name '*.csv' 2>/dev/null | head -n1)"
if [[ -n "$log" ]]; then
  echo
  echo "session log written by the game ($(basename "$log")):"
  cat "$log"
else
  echo
  echo "no session log was written (the key presses may not have reached the game)"
fi
