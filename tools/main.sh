#!/usr/bin/env bash
# The main job: builds the machine library and tesslo, nothing else, as a release build in
# build/main, then renders the built-in demo song to demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
say() { echo "main: $*" >&2; }

say "checking the Debian packages that tesslo needs"
ensure_packages "${ZU_MAIN_PACKAGES[@]}"
say "configuring build/main: a release build of the machine library and tesslo"
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_TESTS=OFF \
  -DZU_BUILD_BENCH=OFF -DZU_BUILD_LV2=OFF -DZU_BUILD_TOOLS_HOST=ON >/dev/null
say "building (about a minute the first time, seconds after that)"
cmake --build build/main --target zu_tesslo tesslo
say "rendering the demo song"
build/main/src/cli/tesslo render -o demo.wav
echo "Wrote $PWD/demo.wav"
