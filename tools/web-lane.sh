#!/usr/bin/env bash
# The browser lane: the engine built for WebAssembly, the native reference renderer, and
# the page's tests in headless Chromium. Screenshots and renders go to build/web-tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_NATIVE_PACKAGES[@]}" "${ZU_WEB_PACKAGES[@]}"
command -v npm >/dev/null || ensure_packages npm
export NODE_PATH=/usr/share/nodejs

build_preset wasm
cmake --preset native >/dev/null
cmake --build --preset native --target zu_web_reference

# Exactly the locked versions; nothing downloads a browser.
(cd tests/web && npm ci --no-audit --no-fund --prefer-offline)
rm -rf build/web-tests
node --test --test-concurrency=1 tests/web/browser.test.mjs
