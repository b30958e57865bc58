#!/usr/bin/env bash
# The Windows lane: builds the 32-bit DLL and tesslo.exe, checks the DLL's exports and
# imports, runs the Windows test host under Wine, and compares a scripted session and a
# render of the demo song with the native build, which must give the same samples.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/lib/common.sh

build_preset win32
# The native side of every comparison, rebuilt from the same sources.
build_preset_targets native zu_session_runner zu_tesslo tesslo wav_compare

dll=build/win32/src/plugin/zu_tesslo.dll
export WINEDEBUG=-all
export WINEPREFIX="$PWD/build/wineprefix"
# No Mono or Gecko installers: the test programs need neither, and nobody is there to answer.
export WINEDLLOVERRIDES="mscoree=;mshtml="
failures=0

# Exactly the two undecorated entry points, and nothing but Windows system DLLs.
table=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(printf '%s\n' "$table" |
  awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' | sort | tr '\n' ' ')
if [ "$exports" = "CreateMachine GetInfo " ]; then
  echo "exports: $exports"
else
  echo "FAILED: exports are '$exports', expected 'CreateMachine GetInfo'"
  failures=$((failures + 1))
fi
imports=$(printf '%s\n' "$table" | awk '/DLL Name:/ {print tolower($3)}' | sort -u | tr '\n' ' ')
echo "imports: $imports"
for dll_name in $imports; do
  case "$dll_name" in
    kernel32.dll|user32.dll|msvcrt.dll|api-ms-win-*) ;;
    *) echo "FAILED: imports $dll_name, which is not a Windows system DLL"; failures=$((failures + 1)) ;;
  esac
done

if ! wine build/win32/tests/win32/zu_win32_host.exe "$dll"; then
  failures=$((failures + 1))
fi

wine build/win32/tests/win32/zu_session_runner.exe "$dll" build/win32/session.f32
build/native/tests/win32/zu_session_runner build/native/src/plugin/libzu_tesslo.so build/native/session.f32
if ! build/native/tests/win32/zu_session_runner --compare build/native/session.f32 build/win32/session.f32; then
  failures=$((failures + 1))
fi

# The demo song through tesslo.exe and the DLL against the native tesslo.
if ! tools/check-windows-render.sh build/native build/win32; then
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
