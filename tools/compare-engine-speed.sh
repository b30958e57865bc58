#!/usr/bin/env bash
# Times the whole machine against an earlier commit's, in one run: builds that commit's
# machine library in a temporary folder, the current tree's library and zu_engine_versus
# in build/native, and has zu_engine_versus play the same 16-voice workload on both as the
# host loads them. It prints how far their outputs lie apart and the cost of each per voice
# and output sample. A measurement for people, not one of the test lanes.
#
# The default commit is the engine as it stood before its voices ran in lanes, with the
# platform's maths library and the oscillators and table builder of then: the first parent
# of the merge of the engine's own maths, the first of that work to reach main.
#
# usage: tools/compare-engine-speed.sh [COMMIT [ROUNDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh

commit_name="${1:-4822e324cd52869a99e2ee8ad44300ecec03b66f^1}"
rounds="${2:-30}"
if ! commit=$(git rev-parse --verify --quiet "$commit_name^{commit}"); then
  echo "compare-engine-speed: '$commit_name' names no commit of this repository" >&2
  exit 2
fi
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
  echo "compare-engine-speed: rounds must be a positive whole number, not '$rounds'" >&2
  exit 2
fi
ensure_packages "${ZU_NATIVE_PACKAGES[@]}"
: "${CMAKE_BUILD_PARALLEL_LEVEL:=6}"
export CMAKE_BUILD_PARALLEL_LEVEL

# The earlier tree and its build live only as long as this script.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Shows a step's log and says which step failed.
fail() {
  cat "$1" >&2
  echo "compare-engine-speed: $2" >&2
  exit 1
}

echo "earlier commit: $(git log -1 --format='%h %ad %s' --date=short "$commit")"
mkdir "$work/source"
git archive "$commit" | tar -x -C "$work/source"
# Built as the native preset builds the library (optimised with debug information), with
# the flags that tree's own build gave it.
cmake -S "$work/source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZU_BUILD_TESTS=OFF -DZU_BUILD_BENCH=OFF -DZU_BUILD_TOOLS_HOST=OFF -DZU_BUILD_LV2=OFF \
  >"$work/configure.log" 2>&1 || fail "$work/configure.log" "$commit_name does not configure"
cmake --build "$work/build" --target zu_tesslo >"$work/build.log" 2>&1 ||
  fail "$work/build.log" "the machine library of $commit_name does not build"

echo "current tree:   $(git log -1 --format='%h %ad %s' --date=short HEAD)$([ -z "$(git status --porcelain)" ] || echo ' (with changes not committed)')"
build_preset_targets native zu_tesslo zu_engine_versus >"$work/native.log" 2>&1 ||
  fail "$work/native.log" "the current tree's library and zu_engine_versus do not build"

build/native/bench/zu_engine_versus "$work/build/src/plugin/libzu_tesslo.so" \
  build/native/src/plugin/libzu_tesslo.so "$rounds"
