#!/usr/bin/env bash
# Frame pacing and idle cost of the runtime on the real clock.
#
# Builds a small idle game (one 640 x 480 layer drawn once, then a script that
# only waits), runs it headless for FRAMES frames at 60 fps without the fixed
# clock and prints:
#   - the frame boundaries' distance from the ideal grid (k x 1000/60 ms after
#     the start): median, p99 and maximum of |boundary - ideal| in ms;
#   - the CPU time the run used (user + system, from getrusage of the child)
#     as a share of one core over the run's wall time.
# The machine's load average is printed with them: on a busy machine both
# figures get worse, so compare runs made under similar load.
#
#   scripts/frame-pacing.sh [BUILD_DIR] [FRAMES]
set -euo pipefail
build=${1:-build}
frames=${2:-600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/src"
cat >"$work/src/project.cfg" <<'EOF'
title = idle
width = 640
height = 480
show_window = 1
frame = 1
EOF
cat >"$work/src/main.nvs" <<'EOF'
SYSTEM_START:
  LAYER path="bg" width=640 height=480
  loop {
    WAIT frames=60
  }
EOF
"$build/bin/nvasm" build "$work/src" "$work/game" >/dev/null

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f '%U %S %e' -o "$work/time.txt" \
  "$build/bin/nvrun" --headless --frames "$frames" --frame-log "$work/frames.txt" "$work/game"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v fps=60 '{ d = $1 - NR * 1000 / fps; print (d < 0 ? -d : d) }' "$work/frames.txt" | sort -g |
  awk '{ dev[NR] = $1 }
    END {
      n = NR
      p = int(0.99 * n); if (p < 0.99 * n) p++; if (p < 1) p = 1
      m = int(0.5 * n + 0.5); if (m < 1) m = 1
      printf "frames %d: |boundary - ideal| median %.3f ms, p99 %.3f ms, max %.3f ms\n", n, dev[m], dev[p], dev[n]
    }'
read -r user sys wall <"$work/time.txt"
awk -v u="$user" -v s="$sys" -v w="$wall" \
  'BEGIN { printf "CPU: user %.2f s + system %.2f s over %.2f s = %.1f%% of one core\n", u, s, w, 100 * (u + s) / w }'
