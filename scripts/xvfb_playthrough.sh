#!/usr/bin/env bash
# Plays the real desktop executable under Xvfb by key presses only:
# a whole game of 20 levels (Space answers the focused button), then a game
# left with Escape, then SIGTERM. Prints the session rows it appended.
#   scripts/xvfb_playthrough.sh [executable]
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/series_reasoning}
csv=mirel/session_logs/orvel_52_series_reasoning_sessions.csv
command -v xdotool >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xdotool >/dev/null

display=:$(( 90 + RANDOM % 9 ))
Xvfb "$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1

before=$( [ -f "$csv" ] && wc -l <"$csv" || echo 0 )
"$exe" >/tmp/playthrough.out 2>&1 &
game=$!
sleep 2
window=$(xdotool search --pid "$game" | tail -n 1)
xdotool windowfocus "$window"
key() { xdotool key --window "$window" "$1"; sleep "${2:-0.2}"; }

key space 0.5                      # start
for level in $(seq 1 20); do
  for trial in 1 2 3 4 5; do key space 1.8; done
  [ "$level" -lt 20 ] && key space 0.5   # next level
done
key space 0.5                      # final summary -> menu
key space 0.5                      # a new game
key space 1.4                      # one answer
key Escape 0.5                     # leave it
kill -TERM "$game"
status=0
wait "$game" || status=$?
echo "exit status: $status"
tail -n +"$((before + 1))" "$csv"
