#!/usr/bin/env bash
# Builds the page and the native reference, then measures in headless Chromium how fast
# the AudioWorklet renders 16 voices with every feature on, beside the native build in
# the same run, and how soon the page is ready. Fails below the required figures.
#
# usage: tools/measure-web-speed.sh [SECONDS [REQUIRED_FACTOR [ALLOWED_READY_MS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_NATIVE_PACKAGES[@]}" "${ZU_WEB_PACKAGES[@]}"
command -v npm >/dev/null || ensure_packages npm
export NODE_PATH=/usr/share/nodejs

build_preset wasm >/dev/null
build_preset_targets native zu_web_reference >/dev/null
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline >/dev/null)
node tests/web/measure.mjs "$@"
