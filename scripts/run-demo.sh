#!/usr/bin/env bash
# Runs the bundled demo. Until the runtime can play it, this packs the demo's
# sample folder and lists the pack, which exercises the pack reader end to end.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$build/bin/nvpack" ]; then
  out=$(mktemp -d)
  "$build/bin/nvpack" create "$out/sample.npf" "$root/examples/sample" --zlib --repair
  "$build/bin/nvpack" list "$out/sample.npf"
  rm -rf "$out"
else
  echo "run-demo: nothing to run yet (no nvpack built)"
fi
