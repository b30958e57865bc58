#!/usr/bin/env bash
# Builds every preset and runs every test lane: native, linux32, sanitize, tsan, Windows,
# robustness and the browser. ZU_TEST_JOBS (nproc) sets how many tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages "${ZU_PACKAGES[@]}"

failed=()
run_lane() {
  local name=$1
  shift
  echo "=== $name ==="
  if "$@"; then echo "=== $name: passed ==="; else echo "=== $name: FAILED ==="; failed+=("$name"); fi
}

lane_ctest() {
  build_preset "$1" && ctest --preset "$1" -j "${ZU_TEST_JOBS:-$(nproc)}"
}

# The 32-bit library must also render the scripted session with exactly the native bits.
lane_linux32() {
  lane_ctest linux32 &&
    build/linux32/tests/win32/zu_session_runner build/linux32/src/plugin/libzu_tesslo.so \
      build/linux32/session.f32 &&
    build/native/tests/win32/zu_session_runner build/native/src/plugin/libzu_tesslo.so \
      build/native/session.f32 &&
    build/native/tests/win32/zu_session_runner --compare build/native/session.f32 \
      build/linux32/session.f32
}

run_lane native lane_ctest native
run_lane linux32 lane_linux32
run_lane sanitize lane_ctest sanitize
# Machines and LV2 instances rendering on two threads, under ThreadSanitizer.
run_lane tsan lane_ctest tsan
run_lane win32 tools/windows-lane.sh
run_lane robustness tools/robustness-lane.sh
# The page in headless Chromium against the native builds; it installs what it needs.
run_lane web tools/web-lane.sh

if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed lanes: ${failed[*]}"
  exit 1
fi
echo "All lanes passed."
