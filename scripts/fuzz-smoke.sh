#!/usr/bin/env bash
# Runs every built libFuzzer target for a few seconds. Seeds come from
# fuzz/corpus/NAME/ when that folder exists. Fails when any target finds a crash.
set -euo pipefail
# Absolute, because each target runs inside its own scratch folder.
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
shopt -s nullglob
for bin in "$build"/bin/fuzz_*; do
  name=${bin##*/fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  echo "fuzz-smoke: $name (${seconds}s)"
  if ! (cd "$work" && "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${seeds[@]}" >"$work/log" 2>&1); then
    echo "fuzz-smoke: $name FAILED"; tail -n 40 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status
