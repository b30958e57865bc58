#!/usr/bin/env bash
# Times the render of the demo song and prints how many times faster than real time it
# runs (the best of five renders, each a whole run of tesslo, start-up included). Fails
# when that is below the required factor (default 50).
#
# usage: tools/measure-render-speed.sh [BUILD_DIR [REQUIRED_FACTOR]]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/native}"
required="${2:-50}"
tesslo="$build/src/cli/tesslo"
[[ -x "$tesslo" ]] || { echo "no $tesslo: build the tesslo target first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
best=""
audio=""
for run in 1 2 3 4 5; do
  start=$(date +%s.%N)
  summary=$("$tesslo" render -o "$work/demo.wav")
  end=$(date +%s.%N)
  # "wrote PATH: 31.945 s (...": the seconds of audio written.
  audio=$(sed -E 's/^wrote .*: ([0-9.]+) s \(.*/\1/' <<<"$summary")
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  if [[ -z "$best" ]] || awk -v w="$wall" -v b="$best" 'BEGIN { exit !(w < b) }'; then best="$wall"; fi
done
factor=$(awk -v a="$audio" -v w="$best" 'BEGIN { printf "%.1f", a / w }')
echo "demo song: ${audio} s of audio rendered in ${best} s: ${factor} x real time (required ${required} x)"
awk -v f="$factor" -v r="$required" 'BEGIN { exit !(f >= r) }'
