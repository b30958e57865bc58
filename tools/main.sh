#!/usr/bin/env bash
# The main job: builds the machine and prints its description and parameter table.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_PACKAGES[@]}"
build_preset native >/dev/null
build/native/tools/zu_describe build/native/src/plugin/libzu_tesslo.so
