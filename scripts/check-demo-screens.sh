#!/usr/bin/env bash
# Plays the demo's regression playthrough (examples/demo-screens/playthrough.txt)
# headless and compares its screens with the pictures kept beside it.
#
#   scripts/check-demo-screens.sh BUILD [OUT_DIR] [--update-expected]
#
# The screenshots go into OUT_DIR (default BUILD/demo-screens), a NAME.diff.png
# beside each one that differs. Exit status 1 when a screen differs; with
# --update-expected the kept pictures are rewritten from this run instead.
set -euo pipefail
build=${1:?usage: check-demo-screens.sh BUILD [OUT_DIR] [--update-expected]}
shift
out="$build/demo-screens"
if [ $# -gt 0 ] && [ "$1" != --update-expected ]; then out=$1; shift; fi
root=$(cd "$(dirname "$0")/.." && pwd)
expected="$root/examples/demo-screens"
mkdir -p "$out"
# The game writes nothing when it is only played through: the built folder
# is used as it is.
shots=()
for s in 60:title 230:park 330:aoi 620:choice 656:wipe 750:sunset; do
  shots+=(--screenshot-window "${s%%:*}:$out/${s#*:}.png")
done
exec "$build/bin/nvrun" --headless --fixed-clock --frames 760 --input "$expected/playthrough.txt" \
  "${shots[@]}" --expect "$expected" "$@" "$build/demo"
