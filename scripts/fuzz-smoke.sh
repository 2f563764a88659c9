#!/usr/bin/env bash
# Runs every built libFuzzer target for a few seconds. Seeds come from
# fuzz/corpus/NAME/ when that folder exists, and for the decoders also from
# real pictures and recordings (scripts/fuzz-seeds.sh). Fails when any target finds a crash or
# a leak of ours (fuzz/lsan.supp names the system libraries' own leaks).
set -euo pipefail
# Absolute, because each target runs inside its own scratch folder.
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
shopt -s nullglob
real=$(mktemp -d)
trap 'rm -rf "$real"' EXIT
bash "$root/scripts/fuzz-seeds.sh" "$real" 2>/dev/null || true
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
# UBSan's reports are recoverable in the fuzz build; the first one must fail
# the target as a crash does.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for bin in "$build"/bin/fuzz_*; do
  name=${bin##*/fuzz_}
  work=$(mktemp -d)
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  # Real pictures, sequences and recordings, where the target reads them.
  [ -d "$real/$name" ] && seeds+=("$real/$name")
  # Whole stacks where a suppression must see through a library's frames.
  asan=""
  case $name in sound_*) asan="fast_unwind_on_malloc=0" ;; esac
  echo "fuzz-smoke: $name (${seconds}s)"
  if ! (cd "$work" && ASAN_OPTIONS="$asan" "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=0 "$work" "${seeds[@]}" >"$work/log" 2>&1); then
    echo "fuzz-smoke: $name FAILED"; tail -n 40 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status
