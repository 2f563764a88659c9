#!/usr/bin/env bash
# Runs the bundled demo game (examples/tutorial): builds it with nvasm, then
# plays it with nvrun in a window when a display is reachable, or headless
# otherwise, writing a screenshot of the last frame.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
game="$build/demo"
rm -rf "$game"
"$build/bin/nvasm" build "$root/examples/tutorial" "$game"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: playing in a window (close it to end)"
  "$build/bin/nvrun" "$game"
else
  shot="$build/demo-screenshot.png"
  echo "run-demo: no display; running 300 frames headless"
  "$build/bin/nvrun" --headless --fixed-clock --frames 300 --screenshot "$shot" "$game"
  echo "run-demo: screenshot of the last frame: $shot"
fi
