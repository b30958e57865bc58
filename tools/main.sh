#!/usr/bin/env bash
# The main job: builds the machine and tesslo, then renders the built-in demo song.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_NATIVE_PACKAGES[@]}"
build_preset native >/dev/null
build/native/src/cli/tesslo render -o demo.wav
echo "Wrote $PWD/demo.wav"
