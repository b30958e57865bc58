#!/usr/bin/env bash
# Checks the LV2 bundle with Debian's LV2 tools: lv2_tool_check.sh validate|info|bench|exports BUNDLE_DIR
set -uo pipefail
check=$1
bundle=$2
skip() { echo "SKIPPED: $1"; exit 77; }
fail() { echo "FAILED: $1"; exit 1; }
need() { command -v "$1" >/dev/null || skip "$1 is not installed ($2)"; }

[ -f "$bundle/manifest.ttl" ] || fail "no bundle at $bundle"
uri=$(sed -n 's/^<\([^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)
[ -n "$uri" ] || fail "manifest.ttl names no plug-in"
# Our bundle first, then the system's folder, where the tools find LV2's own vocabularies.
export LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2"

case $check in
  validate)
    need lv2_validate "apt-get install lv2-dev sordi"
    need sord_validate "apt-get install sordi"
    out=$(lv2_validate "$bundle/manifest.ttl" "$bundle/zu_tesslo.ttl" "$bundle/presets.ttl" 2>&1)
    status=$?
    echo "$out" | grep -v '^Skipping'
    # The tool's exit status does not reflect every error it reports.
    echo "$out" | grep -q 'Found 0 errors' || fail "lv2_validate found errors"
    [ $status -eq 0 ] || fail "lv2_validate exited with $status"
    if echo "$out" | grep -qi 'warning'; then fail "lv2_validate warned"; fi
    ;;
  info)
    need lv2info "apt-get install lilv-utils"
    out=$(lv2info "$uri" 2>&1) || { echo "$out"; fail "lv2info did not find $uri"; }
    echo "$out"
    echo "$out" | grep -q 'Class: *Instrument Plugin' || fail "not shown as an instrument"
    echo "$out" | grep -q "Binary: *file://.*/zu_tesslo.lv2/zu_tesslo.so" || fail "binary not in the bundle"
    echo "$out" | grep -q 'Has latency: *yes' || fail "no latency port"
    # Every preset the manifest announces is listed by its label.
    announced=$(grep -c 'a pset:Preset' "$bundle/manifest.ttl")
    [ "$announced" -gt 0 ] || fail "the manifest announces no presets"
    listed=$(echo "$out" | awk '/^\tPresets:/ {on=1; next} on && /^\t[^\t ]/ {on=0} on && NF {n++} END {print n+0}')
    [ "$listed" -eq "$announced" ] || fail "lv2info lists $listed presets, the manifest announces $announced"
    ;;
  bench)
    need lv2bench "apt-get install lilv-utils"
    out=$(lv2bench "$uri" 2>&1) || { echo "$out"; fail "lv2bench failed"; }
    echo "$out"
    echo "$out" | grep -Eq "^[0-9.]+ +$uri\$" || fail "lv2bench did not run $uri"
    ;;
  exports)
    need nm "apt-get install binutils"
    symbols=$(nm -D --defined-only "$bundle/zu_tesslo.so" | awk '{print $3}')
    echo "exported: $symbols"
    [ "$symbols" = "lv2_descriptor" ] || fail "the shared object must export lv2_descriptor alone"
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
echo "passed: $check"
