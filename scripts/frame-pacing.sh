#!/usr/bin/env bash
# Frame pacing and idle cost of the runtime on the real clock.
#
# Builds a small idle game (a 640 x 480 window drawn once, then a script that
# only waits: nothing is dirty after the first frame), runs it headless for FRAMES frames at 60 fps without the fixed
# clock and prints:
#   - the frame boundaries' distance from the ideal grid (k x 1000/60 ms after
#     the start): median, p99 and maximum of |boundary - ideal| in ms, the
#     same for the distance between consecutive boundaries, and the number of
#     stalls (250 ms or more) the pacing forgave;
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
  loop {
    WAIT frames=60
  }
EOF
"$build/bin/nvasm" build "$work/src" "$work/game" >/dev/null

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/time -f '%U %S %e' -o "$work/time.txt" \
  "$build/bin/nvrun" --headless --frames "$frames" --frame-log "$work/frames.txt" "$work/game"
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"

# Median, 99th percentile and maximum of the numbers on stdin.
percentiles() {
  sort -g | awk '{ v[NR] = $1 }
    END {
      n = NR; m = int(0.5 * n + 0.5); if (m < 1) m = 1
      p = int(0.99 * n); if (p < 0.99 * n) p++; if (p < 1) p = 1
      printf "median %.3f ms, p99 %.3f ms, max %.3f ms", v[m], v[p], v[n]
    }'
}
echo "frames: $(wc -l <"$work/frames.txt")"
echo "  |boundary - ideal| (ideal: k x 1000/60 ms after the start): $(
  awk '{ d = $1 - NR * 1000 / 60; print (d < 0 ? -d : d) }' "$work/frames.txt" | percentiles)"
# A frame late by 250 ms or more is forgiven and the grid starts again from
# it, so after such a stall the figure above measures the stall; the
# frame-to-frame one below does not.
echo "  |interval - 1000/60| between consecutive boundaries: $(
  awk 'NR > 1 { d = $1 - p - 1000 / 60; print (d < 0 ? -d : d) } { p = $1 }' "$work/frames.txt" | percentiles)"
echo "  stalls of 250 ms or more: $(awk 'NR > 1 && $1 - p >= 250 { n++ } { p = $1 } END { print n + 0 }' "$work/frames.txt")"
read -r user sys wall <"$work/time.txt"
awk -v u="$user" -v s="$sys" -v w="$wall" \
  'BEGIN { printf "CPU: user %.2f s + system %.2f s over %.2f s = %.1f%% of one core\n", u, s, w, 100 * (u + s) / w }'
