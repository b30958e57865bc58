#!/usr/bin/env bash
# Builds the page and serves it on localhost: tools/serve-web.sh [PORT] (8000 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages cmake ninja-build emscripten node-acorn nodejs
export NODE_PATH=/usr/share/nodejs
build_preset wasm >/dev/null
exec node tools/web-server.mjs build/wasm/web "${1:-8000}"
