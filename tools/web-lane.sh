#!/usr/bin/env bash
# The browser lane: the engine built for WebAssembly, the native programs the page is
# compared with (the reference renderer, tesslo and the machine library), and the page's
# tests in headless Chromium. Screenshots, renders and saved files go to build/web-tests.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
prepare_web_tests zu_web_reference tesslo zu_tesslo
rm -rf build/web-tests
node --test tests/web/browser.test.mjs
