#!/usr/bin/env bash
# Renders the demo song with the Windows build (tesslo.exe and zu_tesslo.dll under Wine)
# and with the native build, both as 32-bit float WAV, and compares them sample by sample.
# Every sample must be the same: both builds use SSE2 arithmetic without contraction and
# the engine's own maths rather than each platform's library. (The files themselves
# differ in their headers, which the two builds write differently.)
#
# usage: tools/check-windows-render.sh [NATIVE_BUILD_DIR [WINDOWS_BUILD_DIR]]
#   defaults build/c and build/cw; each is configured and its targets built when needed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
native="${1:-$root/build/c}"
windows="${2:-$root/build/cw}"
tolerance=0

if [[ ! -f "$native/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_BUILD_TOOLS_HOST=ON
fi
if [[ ! -f "$windows/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF -DZU_BUILD_TOOLS_HOST=ON
fi
cmake --build "$native" --target tesslo zu_tesslo wav_compare
cmake --build "$windows" --target tesslo zu_tesslo

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$windows/src/cli/tesslo.exe" "$windows/src/plugin/zu_tesslo.dll" "$work/"
(cd "$work" && WINEDEBUG=-all wine tesslo.exe render -o demo.wav --bits 32f -q --machine zu_tesslo.dll)
"$native/src/cli/tesslo" render -o "$work/native.wav" --bits 32f -q \
  --machine "$native/src/plugin/libzu_tesslo.so"

echo "native against Windows, sample for sample:"
"$native/src/cli/wav_compare" --tolerance "$tolerance" "$work/native.wav" "$work/demo.wav"
