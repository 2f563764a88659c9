#!/usr/bin/env bash
# Holds the folder order of src/: a file may include files of its own folder
# and of the folders listed before it, never of a folder listed after it.
#
#   check-includes.sh [SRC_DIR [ORDER_DOC [GENERATED_DIR]]]
#
# GENERATED_DIR holds the headers the build writes (script/opcodes.h); an
# include found there belongs to the folder its path names.
# The order and its exceptions are read from the "## Folder order" section of
# ORDER_DOC (docs/architecture.md), so the written order is the one enforced:
#   1. `base` — ...            one numbered line per folder, lowest first
#   - `app/x.cpp` -> `y/z.h`: why   an exception (an include that may point up)
# Every "#include "..."" of every file below SRC_DIR is checked; a file whose
# folder is not in the list, and an include that names no file, fail too (a
# new folder must take its place in the order). Prints one line per fault
# (file:line: what) and exits 1 when there is any, 0 otherwise.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$here/src}
doc=${2:-$here/docs/architecture.md}
gen=${3:-}
# Absolute, because the check runs from inside SRC_DIR.
if [ -n "$gen" ] && [ -d "$gen" ]; then gen=$(cd "$gen" && pwd); fi

if [ ! -d "$src" ] || [ ! -f "$doc" ]; then
  echo "check-includes: usage: check-includes.sh [SRC_DIR [ORDER_DOC [GENERATED_DIR]]]" >&2
  exit 2
fi

# The section "## Folder order": numbered folder lines, then exception lines.
section=$(awk '/^## /{ on = ($0 == "## Folder order") } on' "$doc")
order=$(sed -n 's/^[0-9][0-9]*\. `\([^`]*\)`.*/\1/p' <<<"$section")
exceptions=$(sed -n 's/^- `\([^`]*\)` -> `\([^`]*\)`:.*/\1 \2/p' <<<"$section")
if [ -z "$order" ]; then
  echo "check-includes: $doc has no numbered folder list under \"## Folder order\"" >&2
  exit 2
fi

cd "$src"
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inc' \) \
    -printf '%P\n' | LC_ALL=C sort |
  while IFS= read -r file; do
    # file line include; the include is resolved against src/ first, then
    # against the including file's own folder.
    awk -v f="$file" '
      match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/) {
        s = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", s); sub(/"$/, "", s)
        print f "\t" FNR "\t" s
      }' "$file"
  done |
  while IFS=$'\t' read -r file line inc; do
    if [ -f "$inc" ]; then
      target=$inc
    elif [ -f "$(dirname "$file")/$inc" ]; then
      target=$(realpath -m --relative-to=. "$(dirname "$file")/$inc")
    elif [ -n "$gen" ] && [ -f "$gen/$inc" ]; then
      target=$inc
    else
      target=""
    fi
    printf '%s\t%s\t%s\t%s\n' "$file" "$line" "$inc" "$target"
  done |
  awk -F'\t' -v doc="$doc" -v order="$order" -v exceptions="$exceptions" '
    BEGIN {
      n = split(order, folders, "\n")
      for (i = 1; i <= n; ++i) rank[folders[i]] = i
      m = split(exceptions, ex, "\n")
      for (i = 1; i <= m; ++i) if (ex[i] != "") allowed[ex[i]] = 1
      faults = 0
    }
    # The folder of a path: the longest listed folder it lies in ("" if none).
    function folder(path,   best, i) {
      best = ""
      for (i = 1; i <= n; ++i)
        if (index(path, folders[i] "/") == 1 && length(folders[i]) > length(best)) best = folders[i]
      return best
    }
    {
      file = $1; line = $2; inc = $3; target = $4
      from = folder(file)
      if (from == "") {
        if (!(file in unlisted)) {
          print "src/" file ":1: folder not in the folder order"
          unlisted[file] = 1; ++faults
        }
        next
      }
      if (target == "") {
        print "src/" file ":" line ": includes \"" inc "\", which names no file under src/"
        ++faults; next
      }
      to = folder(target)
      if (to == "") {
        print "src/" file ":" line ": includes \"" inc "\" from a folder not in the folder order"
        ++faults; next
      }
      if (rank[to] <= rank[from] || ((file " " target) in allowed)) next
      print "src/" file ":" line ": includes \"" inc "\": " to "/ is above " from "/ in the folder order"
      ++faults
    }
    END {
      if (faults) { print faults " fault(s) against the folder order of " doc > "/dev/stderr"; exit 1 }
    }'
