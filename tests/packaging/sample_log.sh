#!/bin/sh
# Packages the sample with kvpack, runs it with a document on its command line and compares its log
# (tick values masked) and the shutdown of its start-up trace with the expected ones.
# Usage: sample_log.sh /path/to/kvpack.exe
set -eu
kvpack=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine_run="$root/tools/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$wine_run" "$kvpack" "Z:$root/packaging/sample/" "Z:$work/sample.exe" >/dev/null
printf 'a document\n' >notes.txt
status=0
KAVREL_TRACE=1 "$wine_run" "$work/sample.exe" notes.txt 2>trace >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  exit 1
fi
# The ticker's wake-ups lie 30 ticks apart, and a few more when a wait ends late.
tr -d '\r' <sample.log | sed -n 's/^ticker: run [0-9]*, due at tick \([0-9-]*\)$/\1/p' |
  awk 'NR > 1 { gap = ($1 - last) % 16777216; if (gap < 30 || gap > 40) { print "gap " gap; bad = 1 } }
       { last = $1 } END { exit bad }'
# Four or five runs of the ticker fit in the quitter's two seconds.
tr -d '\r' <sample.log | sed -e 's/due at tick [0-9-]*/due at tick T/' -e '/^ticker: run 5,/d' \
  -e 's/after [45] runs/after N runs/' | diff -u "$here/sample_log.expected" -
# Booted from its fork into the main loop; from the quit on, the exit hooks run newest first, as at
# every shutdown.
tr -d '\r' <trace >trace.txt
grep -qx 'boot: program units loaded: 3' trace.txt && grep -qx 'main loop' trace.txt || {
  echo "no boot in the trace"
  exit 1
}
sed -n '/^quit$/,$p' trace.txt >shutdown
sed -n '/^quit$/,$p' "$here/../start/startup_trace.expected" | diff -u - shutdown
