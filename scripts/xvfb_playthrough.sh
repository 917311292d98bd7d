#!/usr/bin/env bash
# Plays the real desktop executable under Xvfb by key presses only:
# a whole game of 20 levels (Space answers the focused button), then a game
# left with Escape, then SIGTERM. Prints the session rows it wrote, which go
# to a scratch data folder, never to mirel/session_logs. Takes a few minutes.
#   scripts/xvfb_playthrough.sh [executable]
# The same player drives the test suites' real-window scenarios
# (tests/xvfb/real_window.py); screenshots of a failure go to /tmp/xvfb_playthrough.
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/series_reasoning}
scripts/deps.sh
exec python3 tests/xvfb/real_window.py --executable "$exe" --artifacts /tmp/xvfb_playthrough playthrough
