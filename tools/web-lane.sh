#!/usr/bin/env bash
# The browser lane: the engine built for WebAssembly, the native programs the page is
# compared with (the reference renderer, tesslo and the machine library), and the page's
# tests in headless Chromium. Screenshots, renders and saved files go to build/web-tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_NATIVE_PACKAGES[@]}" "${ZU_WEB_PACKAGES[@]}"
# Node.js from Debian leaves npm to a package of its own.
command -v npm >/dev/null || ensure_packages npm
export NODE_PATH=/usr/share/nodejs

build_preset wasm
build_preset_targets native zu_web_reference tesslo zu_tesslo

# Exactly the locked versions; nothing downloads a browser.
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline)
rm -rf build/web-tests
node --test tests/web/browser.test.mjs
