#!/usr/bin/env bash
# Builds the page and the native reference, then measures in headless Chromium how fast
# the AudioWorklet renders 16 voices with every feature on, beside the native build in
# the same run, and how soon the page is ready. Fails below the required figures.
#
# usage: tools/measure-web-speed.sh [SECONDS [REQUIRED_FACTOR [ALLOWED_READY_MS]]]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
prepare_web_tests zu_web_reference >/dev/null
node tests/web/measure.mjs "$@"
