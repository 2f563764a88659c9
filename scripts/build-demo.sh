#!/usr/bin/env bash
# Builds the demo game: the scripts of examples/demo and the pictures and
# sounds that scripts/demo-assets.sh made, compiled by nvasm into OUT_DIR.
#
#   scripts/build-demo.sh NVASM ASSETS_DIR OUT_DIR
set -euo pipefail
nvasm=${1:?usage: build-demo.sh NVASM ASSETS_DIR OUT_DIR}
assets=${2:?usage: build-demo.sh NVASM ASSETS_DIR OUT_DIR}
out=${3:?usage: build-demo.sh NVASM ASSETS_DIR OUT_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
stage=$(mktemp -d "${out%/}.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp -R "$root/examples/demo/." "$stage/"
cp -R "$assets/." "$stage/"
# The standard command table comes from this checkout, wherever the build
# folder is.
NVRT_TOOLS_DIR=${NVRT_TOOLS_DIR:-$root/tools} "$nvasm" build "$stage" "$out"
