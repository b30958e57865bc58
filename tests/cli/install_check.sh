#!/usr/bin/env bash
# Installs a build into a temporary prefix as a release build and checks what lands there:
# tesslo, the machine library and (when built) the LV2 bundle, all stripped, with tesslo
# finding the library beside it and the factory bank in the share folder. An install under another configuration keeps symbols.
#   install_check.sh BUILD_DIR lv2|no-lv2
set -uo pipefail
build=$1
with_lv2=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
skip() { echo "SKIPPED: $1"; exit 77; }
fail() { echo "FAILED: $1"; exit 1; }
command -v readelf >/dev/null || skip "readelf is not installed (apt-get install binutils)"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix/release" --config Release >/dev/null ||
  fail "cmake --install failed"

files=(bin/tesslo lib/libzu_tesslo.so)
[ "$with_lv2" = lv2 ] && files+=(lib/lv2/zu_tesslo.lv2/zu_tesslo.so lib/lv2/zu_tesslo.lv2/manifest.ttl lib/lv2/zu_tesslo.lv2/presets.ttl
                                 lib/lv2/zu_tesslo.lv2/zu_tesslo.ttl)
for f in "${files[@]}"; do
  [ -f "$prefix/release/$f" ] || fail "no $f in the installed tree"
done
for f in bin/tesslo lib/libzu_tesslo.so lib/lv2/zu_tesslo.lv2/zu_tesslo.so; do
  [ -f "$prefix/release/$f" ] || continue
  if readelf -S "$prefix/release/$f" | grep -Eq '\.(symtab|debug_info)'; then
    fail "$f is not stripped"
  fi
  echo "$f: $(stat -c %s "$prefix/release/$f") bytes, stripped"
done
if [ "$with_lv2" = lv2 ]; then
  size=$(stat -c %s "$prefix/release/lib/lv2/zu_tesslo.lv2/zu_tesslo.so")
  [ "$size" -lt 1048576 ] || fail "the LV2 module is $size bytes, expected well under 1 MiB"
fi

# The installed program finds the installed library, in ../lib from its own folder.
info=$("$prefix/release/bin/tesslo" info) || fail "the installed tesslo cannot run info"
grep -q "^library: *$prefix/release/lib/libzu_tesslo.so\$" <<<"$info" ||
  fail "the installed tesslo did not load the installed library: $(grep '^library' <<<"$info")"
text=$("$prefix/release/bin/tesslo" describe Filter1Cut 16384) || fail "describe failed"
[ "$text" = "Filter1Cut 16384: 0.5000 (714.212 Hz)" ] || fail "describe gave '$text'"

# The factory bank lands in share/zu_tesslo/patches, where the installed program finds it.
bank="$prefix/release/share/zu_tesslo/patches"
count=$(find "$bank" -name '*.json' | wc -l)
[ "$count" -eq "$(find "$source/patches" -name '*.json' | wc -l)" ] ||
  fail "$count factory patches installed in $bank"
listed=$(env -u TESSLO_PATCHES "$prefix/release/bin/tesslo" patches) || fail "the installed tesslo cannot list its bank"
grep -q "^$count patches in $bank\$" <<<"$listed" ||
  fail "the installed tesslo did not list the installed bank: $(head -n 1 <<<"$listed")"

# Stripping belongs to release builds: the same tree installed as it was built keeps symbols.
cmake --install "$build" --prefix "$prefix/as-built" --config RelWithDebInfo >/dev/null ||
  fail "cmake --install as built failed"
readelf -S "$prefix/as-built/bin/tesslo" | grep -q '\.symtab' ||
  fail "an install of the build as it is lost its symbols"
echo "passed: install"
