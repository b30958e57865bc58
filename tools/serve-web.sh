#!/usr/bin/env bash
# Builds the page and serves it on localhost: tools/serve-web.sh [PORT] (8000 by default),
# then open http://127.0.0.1:PORT/ in a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages cmake ninja-build emscripten node-acorn nodejs nlohmann-json3-dev libcli11-dev
export NODE_PATH=/usr/share/nodejs
build_preset wasm >/dev/null
exec node tools/web-server.mjs build/wasm/web "${1:-8000}"
