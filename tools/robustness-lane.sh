#!/usr/bin/env bash
# The robustness lane: every fuzz target for a bounded time from its committed corpus, the
# committed findings replayed, the unit tests under valgrind's memcheck, and a short soak.
#   ZU_FUZZ_SECONDS (60 per target), ZU_SOAK_SECONDS (120) and ZU_VALGRIND_JOBS (nproc)
# shorten or widen it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh
ensure_packages clang libclang-rt-14-dev valgrind

fuzz_seconds=${ZU_FUZZ_SECONDS:-60}
soak_seconds=${ZU_SOAK_SECONDS:-120}
valgrind_jobs=${ZU_VALGRIND_JOBS:-$(nproc)}
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Findings outlive the scratch folder, for whoever reads the log.
findings=build/fuzz/findings
rm -rf "$findings"
mkdir -p "$findings"

# --- fuzzing ---
fuzz_all() {
  local target name
  for target in build/fuzz/tests/fuzz/zu_fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/zu_fuzz_}
    # Every fixed finding must stay fixed.
    if compgen -G "tests/fuzz/regressions/$name/*" >/dev/null; then
      if ! "$target" tests/fuzz/regressions/"$name"/* >"$scratch/$name-replay.log" 2>&1; then
        echo "FAILED: $name no longer passes its committed findings"
        grep -v '^#' "$scratch/$name-replay.log" | tail -n 30
        failures=$((failures + 1))
      fi
    fi
    # A working corpus in the scratch folder, seeded from the committed one, which stays as it is.
    mkdir -p "$scratch/$name" "$findings/$name"
    if "$target" -max_total_time="$fuzz_seconds" -timeout=10 \
         -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$findings/$name/" \
         "$scratch/$name" "tests/fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
      echo "fuzz $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$scratch/$name.log" | grep -o '[0-9]*$') runs in ${fuzz_seconds} s, no finding"
    else
      echo "FAILED: fuzz $name found a fault; its input is in $findings/$name"
      grep -v '^#' "$scratch/$name.log" | tail -n 40
      failures=$((failures + 1))
    fi
  done
}
if build_preset fuzz; then
  fuzz_all
else
  echo "FAILED: the fuzz preset does not build"
  failures=$((failures + 1))
fi

# --- memcheck of the unit tests ---
if ! build_preset native; then
  echo "FAILED: the native preset does not build"
  exit 1
fi
# Each unit test binary once; the benchmarks live under bench/ and are left out.
binaries=$(find build/native/tests -type f -executable -name '*_tests' | sort)
memcheck() {
  local binary=$1 log
  log="$2/$(basename "$binary").memcheck"
  # From the binary's own folder, as ctest runs it. Binaries that replace the global
  # allocator to count blocks keep their own: valgrind then sees the malloc beneath it.
  if (cd "$(dirname "$binary")" &&
      valgrind --quiet --error-exitcode=99 --leak-check=full \
        --soname-synonyms=somalloc=nouserintercepts "./$(basename "$binary")") >"$log" 2>&1; then
    echo "memcheck $(basename "$binary"): clean"
  else
    echo "FAILED: memcheck $(basename "$binary")"
    grep -E '^==[0-9]+==|FAILED' "$log" | head -n 60
    return 1
  fi
}
export -f memcheck
if ! printf '%s\n' $binaries | xargs -P "$valgrind_jobs" -I{} bash -c 'memcheck "$1" "$2"' _ {} "$scratch"; then
  failures=$((failures + 1))
fi

# --- soak ---
if ! build/native/tests/robustness/zu_soak --seconds "$soak_seconds"; then
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
