#!/bin/sh
# Runs the benchmarks under Wine and their peers in CLISP and Guile, checks every answer, and prints
# each one's time, the runtime's peak memory and collector pauses, and the peers' times beside.
# Usage: bench/run.sh [path/to/kvrun.exe] [name...]   (default: build/x86_64/kvrun.exe, every bench/*.kv)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
kvrun=${1:-$root/build/x86_64/kvrun.exe}
[ $# -gt 0 ] && shift
names=$*
runs=${KAVREL_BENCH_RUNS:-3}
if [ -z "$names" ]; then
  for file in "$root"/bench/*.kv; do
    name=$(basename "$file" .kv)
    [ "$name" = memory ] || names="$names $name"
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peers come from Debian's packages.
if ! command -v clisp >/dev/null || ! command -v guile-3.0 >/dev/null; then
  echo "installing the peers (clisp, guile-3.0)"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends clisp guile-3.0 >/dev/null ||
    { echo "cannot install clisp and guile-3.0" >&2; exit 2; }
fi

# Runs a command; leaves its standard output in $work/out and its standard error in $work/err, and
# sets cpu (user + system seconds), wall (seconds) and peak (the process's peak resident set, KB).
run_once() {
  /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" 2>"$work/err" | tr -d '\r' > "$work/out"
  read user system wall peak < "$work/time"
  cpu=$(awk "BEGIN { print $user + $system }")
}

# The best of $runs runs: the least CPU and elapsed time, the largest peak; the output of the last.
measure() {
  bestCpu=; bestWall=; bestPeak=0
  i=0
  while [ $i -lt "$runs" ]; do
    run_once "$@"
    bestCpu=$(awk "BEGIN { c = \"$bestCpu\"; print (c == \"\" || $cpu < c + 0) ? $cpu : c }")
    bestWall=$(awk "BEGIN { w = \"$bestWall\"; print (w == \"\" || $wall < w + 0) ? $wall : w }")
    [ "$peak" -gt "$bestPeak" ] && bestPeak=$peak
    i=$((i + 1))
  done
}

# The commands timed, each followed by the program's file.
kavrel="env KAVREL_STATS=1 $root/tools/wine-run $kvrun"
clisp_run="clisp -q -norc"
guile_run="env GUILE_AUTO_COMPILE=0 guile-3.0 -q -c"
guile_program() { printf '(load-compiled "%s")' "$1"; }

# Peers are compiled once: CLISP to its bytecode, Guile to its object code.
compile_peer() {
  case $2 in
    lisp) clisp -q -norc -c "$1" -o "$3" >/dev/null 2>&1 ;;
    scm) GUILE_AUTO_COMPILE=0 guile-3.0 -q -c "(use-modules (system base compile)) (compile-file \"$1\" #:output-file \"$3\")" >/dev/null 2>&1 ;;
  esac
}
echo '(void)' > "$work/empty.kv"   # one form, whose start the runtime's start-up ends at
: > "$work/empty.lisp"
: > "$work/empty.scm"
compile_peer "$work/empty.lisp" lisp "$work/empty.fas"
compile_peer "$work/empty.scm" scm "$work/empty.go"

# Start-up alone, subtracted below; the first run also starts Wine's server.
run_once $kavrel "$work/empty.kv"
measure $kavrel "$work/empty.kv"
startKavrel=$bestCpu
startWall=$bestWall
startup=$(awk '/^start-up/ { print $2 }' "$work/err")
measure $clisp_run "$work/empty.fas"
startClisp=$bestCpu
measure $guile_run "$(guile_program "$work/empty.go")"
startGuile=$bestCpu
printf 'start-up: %.2f s cpu, %.2f s wall with Wine; the runtime alone (modules to the first form) %s ms\n' \
  "$startKavrel" "$startWall" "$startup"
printf 'best of %s runs; cpu s less start-up; pauses: the collector'"'"'s longest and average, ms\n' "$runs"
printf '%-12s %-6s %7s %7s %8s %8s %7s %7s %7s %7s %8s\n' benchmark answer "cpu s" "wall s" "peak KB" cells \
  "longest" "average" "clisp s" "guile s" "/clisp"

# The answers a peer prints: the benchmark's output without the names its definitions print.
peer_answers() {
  grep -o '(def[a-z]* (\{0,1\}[^ ()]*' "$root/bench/$1.kv" | sed 's/^(def[a-z]* (\{0,1\}//' > "$work/defined"
  grep -vxF -f "$work/defined" "$root/bench/$1.out"
}

status=0
for name in $names; do
  measure $kavrel "$root/bench/$name.kv" "$root/bench/memory.kv"
  sed '$d' "$work/out" > "$work/answer"
  if cmp -s "$work/answer" "$root/bench/$name.out"; then answer=ok; else answer=WRONG; status=1; fi
  cells=$(tail -n 1 "$work/out" | tr -d '()' | awk '{print $4}')
  kavrelCpu=$(awk "BEGIN { printf \"%.2f\", $bestCpu - $startKavrel }")
  kavrelWall=$(awk "BEGIN { printf \"%.2f\", $bestWall - $startWall }")
  longest=$(awk '/^collections/ { print ($2 > 0) ? $4 : "-" }' "$work/err")
  average=$(awk '/^collections/ { print ($2 > 0) ? $7 : "-" }' "$work/err")
  kavrelPeak=$bestPeak
  peer_answers "$name" > "$work/expected"
  clispTime=-; guileTime=-; ratio=-
  for peer in clisp guile; do
    case $peer in clisp) ext=lisp; object=fas; start=$startClisp ;; guile) ext=scm; object=go; start=$startGuile ;; esac
    source=$root/bench/peers/$name.$ext
    [ -f "$source" ] || continue
    compile_peer "$source" "$ext" "$work/$name.$object"
    if [ $peer = clisp ]; then measure $clisp_run "$work/$name.fas"; else measure $guile_run "$(guile_program "$work/$name.go")"; fi
    if cmp -s "$work/out" "$work/expected"; then
      time=$(awk "BEGIN { printf \"%.2f\", $bestCpu - $start }")
    else
      time=WRONG
      status=1
    fi
    case $peer in clisp) clispTime=$time ;; guile) guileTime=$time ;; esac
  done
  case $clispTime in -|WRONG) ;; *) ratio=$(awk "BEGIN { printf \"%.2fx\", $kavrelCpu / ($clispTime > 0 ? $clispTime : 0.01) }") ;; esac
  printf '%-12s %-6s %7s %7s %8s %8s %7s %7s %7s %7s %8s\n' "$name" "$answer" "$kavrelCpu" "$kavrelWall" "$kavrelPeak" "$cells" \
    "$longest" "$average" "$clispTime" "$guileTime" "$ratio"
done
exit $status
