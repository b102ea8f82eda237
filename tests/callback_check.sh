#!/bin/sh
# Every Win32 callback goes through the one adapter of kernel/callback_guard.h: no function but the
# adapter's entry is declared with a callback calling convention (WinMain aside; pointers to Win32's
# own functions and the tests' stand-ins for them, declared STAND_IN, are not callbacks), and
# nothing is cast to a callback type, which would hide a missing one.
# Usage: callback_check.sh SOURCE-ROOT
set -eu
cd "$1"
dirs=$(for d in kernel storage graphics windows text services morva lexer start packaging tools tests; do [ -d "$d" ] && echo "$d"; done)
conventions=$(grep -rnE '\b(CALLBACK|WINAPI|APIENTRY|PASCAL|__stdcall)[[:space:]]+[A-Za-z_]' --include='*.cpp' --include='*.h' $dirs |
  grep -v '^kernel/callback_guard\.h:' | grep -v '^start/winmain\.cpp:.*WinMain' || true)
casts=$(grep -rnoE '(_cast<|\()[[:space:]]*[A-Z_]*(PROC[AW]?|CALLBACK)[[:space:]]*[>)]' --include='*.cpp' --include='*.h' $dirs |
  grep -v 'FARPROC' || true)
if [ -n "$conventions$casts" ]; then
  echo "Win32 callbacks outside GuardedCallback (kernel/callback_guard.h):"
  printf '%s\n' "$conventions" "$casts" | grep -v '^$'
  exit 1
fi
