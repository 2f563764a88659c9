#!/usr/bin/env bash
# scripts/check-includes.sh over a small tree whose faults are known: it must
# name exactly the includes that point up, the include that names no file and
# the file outside the order, and pass the rest (downward, same folder, a
# nested folder listed above its parent, a listed exception).
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/src/low/nested" "$tree/src/mid" "$tree/src/high" "$tree/src/stray"

cat >"$tree/order.md" <<'EOF'
# fixture
## Folder order
1. `low` — the lowest
2. `mid` — may use low
3. `low/nested` — listed above mid although it lies inside low
4. `high` — may use everything

- `mid/allowed.h` -> `high/top.h`: the exception under test
## Another section
1. `high` — not part of the order
EOF

printf '#pragma once\n' >"$tree/src/high/top.h"
printf '#pragma once\n#include "low/base.h"\n#include "mid/middle.h"\n' >"$tree/src/high/user.h"
printf '#pragma once\n' >"$tree/src/low/base.h"
printf '#include "base.h"\n#include "low/base.h"\n' >"$tree/src/low/base.cpp"
# upward: low -> mid on line 3, low -> low/nested on line 4
printf '#pragma once\n#include <vector>\n#include "mid/middle.h"\n  #  include "low/nested/deep.h"\n' \
  >"$tree/src/low/up.h"
printf '#pragma once\n#include "mid/middle.h"\n#include "low/base.h"\n' >"$tree/src/low/nested/deep.h"
printf '#pragma once\n#include "low/base.h"\n#include "high/top.h"\n' >"$tree/src/mid/middle.h"
printf '#pragma once\n#include "high/top.h"\n#include "missing/none.h"\n' >"$tree/src/mid/allowed.h"
printf '#include "low/base.h"\n' >"$tree/src/stray/lost.cpp"

status=0
out=$(bash "$here/scripts/check-includes.sh" "$tree/src" "$tree/order.md" 2>/dev/null) || status=$?

expected='src/low/up.h:3: includes "mid/middle.h": mid/ is above low/ in the folder order
src/low/up.h:4: includes "low/nested/deep.h": low/nested/ is above low/ in the folder order
src/mid/allowed.h:3: includes "missing/none.h", which names no file under src/
src/mid/middle.h:3: includes "high/top.h": high/ is above mid/ in the folder order
src/stray/lost.cpp:1: folder not in the folder order'

if [ "$status" -ne 1 ] || [ "$out" != "$expected" ]; then
  echo "check-includes gave status $status and:"
  echo "$out"
  echo "expected status 1 and:"
  echo "$expected"
  exit 1
fi
echo "check-includes: the planted faults were found, and only those"
