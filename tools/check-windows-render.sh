#!/usr/bin/env bash
# Renders the demo song with the Windows build (tesslo.exe and zu_tesslo.dll under Wine)
# and with the native build, both as 32-bit float WAV, and compares them sample by sample.
# Every sample must be the same: both builds use SSE2 arithmetic without contraction and
# the engine's own maths rather than each platform's library. (The files themselves
# differ in their headers, which the two builds write differently.)
#
# usage: tools/check-windows-render.sh [NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]]
#   defaults build/native and build/win32, the folders of the native and win32 presets,
#   which are configured when they are not yet; other folders must be configured already.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
native="$(realpath -m "${1:-$root/build/native}")"
windows="$(realpath -m "${2:-$root/build/win32}")"
tolerance=0

for pair in "native:$native" "win32:$windows"; do
  preset=${pair%%:*}
  dir=${pair#*:}
  if [[ ! -f "$dir/CMakeCache.txt" ]]; then
    if [[ "$dir" != "$root/build/$preset" ]]; then
      echo "$dir is not configured: configure it first, or use build/$preset" >&2
      exit 2
    fi
    (cd "$root" && cmake --preset "$preset" >/dev/null)
  fi
done
cmake --build "$native" --target tesslo zu_tesslo wav_compare
cmake --build "$windows" --target tesslo zu_tesslo

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$windows/src/cli/tesslo.exe" "$windows/src/plugin/zu_tesslo.dll" "$work/"
# The demo starts from a factory patch; the bank sits beside the program, as tesslo.exe
# finds it in a folder of its own.
cp -r "$root/patches" "$work/"
(cd "$work" && WINEDEBUG=-all wine tesslo.exe render -o demo.wav --bits 32f -q --machine zu_tesslo.dll)
"$native/src/cli/tesslo" render -o "$work/native.wav" --bits 32f -q \
  --machine "$native/src/plugin/libzu_tesslo.so"

echo "native against Windows, sample for sample:"
"$native/src/cli/wav_compare" --tolerance "$tolerance" "$work/native.wav" "$work/demo.wav"
