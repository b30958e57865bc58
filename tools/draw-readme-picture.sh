#!/usr/bin/env bash
# Draws the README's picture of a factory patch with tesslo show, into docs/images/ under
# the patch's file name (Warm Saw Bass gives docs/images/warm-saw-bass.png).
#
# usage: tools/draw-readme-picture.sh [BUILD_DIR [PATCH_NAME]]
#   defaults build/native, the native preset's folder, and Warm Saw Bass.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
patch="${2:-Warm Saw Bass}"
tesslo="$build/src/cli/tesslo"
[[ -x "$tesslo" ]] || { echo "no $tesslo: build the native preset first" >&2; exit 2; }

name=$(tr 'A-Z' 'a-z' <<<"$patch" | sed -E 's/[^a-z0-9]+/-/g; s/^-+//; s/-+$//')
mkdir -p "$root/docs/images"
TESSLO_PATCHES="$root/patches" "$tesslo" show "$patch" -o "$root/docs/images/$name.png"
