#!/bin/sh
# Runs the benchmarks under Wine, checks each answer, and prints each one's time and the runtime's peak memory.
# Usage: bench/run.sh [path/to/kvrun.exe] [name...]   (default: build/x86_64/kvrun.exe, every bench/*.kv)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
kvrun=${1:-$root/build/x86_64/kvrun.exe}
[ $# -gt 0 ] && shift
names=$*
if [ -z "$names" ]; then
  for file in "$root"/bench/*.kv; do
    name=$(basename "$file" .kv)
    [ "$name" = memory ] || names="$names $name"
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.kv"

# Runs kvrun on the files given; leaves its output in $work/out, and sets cpu (user + system
# seconds), wall (seconds) and peak (the process's peak resident set, KB).
measure() {
  /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$root/tools/wine-run" "$kvrun" "$@" 2>/dev/null |
    tr -d '\r' > "$work/out"
  read user system wall peak < "$work/time"
  cpu=$(awk "BEGIN { print $user + $system }")
}

# Start-up alone, measured twice so that the second finds Wine's server running; subtracted below.
measure "$work/empty.kv"
measure "$work/empty.kv"
startCpu=$cpu
startWall=$wall
printf 'start-up: %.2f s cpu, %.2f s wall, peak %s KB\n' "$startCpu" "$startWall" "$peak"
printf '%-12s %-6s %9s %9s %11s %10s\n' benchmark answer "cpu s" "wall s" "peak KB" "cells"
status=0
for name in $names; do
  measure "$root/bench/$name.kv" "$root/bench/memory.kv"
  sed '$d' "$work/out" > "$work/answer"
  if cmp -s "$work/answer" "$root/bench/$name.out"; then answer=ok; else answer=WRONG; status=1; fi
  cells=$(tail -n 1 "$work/out" | tr -d '()' | awk '{print $4}')
  printf '%-12s %-6s %9.2f %9.2f %11s %10s\n' "$name" "$answer" "$(awk "BEGIN { print $cpu - $startCpu }")" \
    "$(awk "BEGIN { print $wall - $startWall }")" "$peak" "$cells"
done
exit $status
