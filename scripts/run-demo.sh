#!/usr/bin/env bash
# Plays the bundled demo game (examples/demo, compiled into BUILD/demo by the
# build) with nvrun: in a window when a display is reachable, otherwise
# headless with scripted clicks, writing a screenshot of the last frame.
set -euo pipefail
build=${1:-build}
game="$build/demo"
if [ ! -f "$game/nvbin/nvt.nbn" ]; then
  echo "run-demo: $game is not built (make build builds it)" >&2
  exit 1
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: playing in a window (close it to end)"
  "$build/bin/nvrun" "$game"
else
  shot="$build/demo-screenshot.png"
  input=$(mktemp)
  trap 'rm -f "$input"' EXIT
  # "Start" on the title screen, then the second page once the first is typed.
  printf '%s\n' '80 click 320 298' '240 click 600 300' > "$input"
  echo "run-demo: no display; running 340 frames headless"
  "$build/bin/nvrun" --headless --fixed-clock --frames 340 --input "$input" --screenshot-final "$shot" "$game"
  echo "run-demo: screenshot of the last frame: $shot"
fi
