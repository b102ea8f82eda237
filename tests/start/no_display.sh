#!/bin/sh
# A packaged program started with DISPLAY naming no X server: Wine loads no display driver for it
# and its frame cannot be made. It ends with status -1 (255 to the host) before loading any unit,
# and one dated line of its log, beside it, names the step and the system's error.
# Usage: no_display.sh /path/to/kvpack.exe
set -eu
kvpack=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app"
printf '(creator "KVND")\n(settings :title "No display test")\n(units "quit.kv")\n' >"$work/app/manifest.kv"
echo "(add-process 'quit :one-shot? t)" >"$work/app/quit.kv"
"$root/tools/wine-run" "$kvpack" "Z:$work/app/" "Z:$work/display.exe" >/dev/null
# A display number that no X server serves: no socket of that number.
display=9000
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
status=0
DISPLAY=":$display" KAVREL_TRACE=1 KAVREL_WINE_LOG="$work/wine.log" "$root/tools/wine-run" "$work/display.exe" \
  2>"$work/trace" >/dev/null || status=$?
tr -d '\r' <"$work/trace" >"$work/trace.txt"
fail() {
  echo "$1"
  grep -v '^init \|^exit ' "$work/trace.txt" | tail -20
  exit 1
}
grep -q 'Application tried to create a window, but no driver could be loaded' "$work/wine.log" ||
  fail "Wine made the program's windows: no display was missing"
[ "$status" -eq 255 ] || fail "exit code $status, expected 255 (-1)"
report="The program could not start while starting the modules: the frame window cannot be made: system error [0-9]"
grep -q "^start failed: $report" "$work/trace.txt" || fail "no failed start in the trace"
! grep -q '^boot: ' "$work/trace.txt" || fail "units were loaded"
tr -d '\r' <"$work/display.log" >"$work/log.txt"
[ "$(wc -l <"$work/log.txt")" -eq 1 ] &&
  grep -q "^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] $report" "$work/log.txt" ||
  fail "the log is not one dated line of the failed start: $(cat "$work/log.txt")"
