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
# sets cpu (user + system seconds), wall (seconds), peak (the process's peak resident set, KB) and
# spent (the seconds the program's own work took, timed inside the process; - when not reported).
run_once() {
  /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" 2>"$work/err" | tr -d '\r' > "$work/out"
  read user system wall peak < "$work/time"
  cpu=$(awk "BEGIN { print $user + $system }")
  spent=$(awk '/^(file 1|work) / { print $(NF - 1) / 1000; found = 1 } END { if (!found) print "-" }' "$work/err")
}

# The best of $runs runs: the least CPU, elapsed and work time, the largest peak; the output of the last.
measure() {
  bestCpu=; bestWall=; bestWork=; bestPeak=0
  i=0
  while [ $i -lt "$runs" ]; do
    run_once "$@"
    bestCpu=$(awk "BEGIN { c = \"$bestCpu\"; print (c == \"\" || $cpu < c + 0) ? $cpu : c }")
    bestWall=$(awk "BEGIN { w = \"$bestWall\"; print (w == \"\" || $wall < w + 0) ? $wall : w }")
    bestWork=$(awk "BEGIN { w = \"$bestWork\"; n = \"$spent\"; print (w == \"\" || (n != \"-\" && n + 0 < w + 0)) ? n : w }")
    [ "$peak" -gt "$bestPeak" ] && bestPeak=$peak
    i=$((i + 1))
  done
}

# The commands timed, each followed by the program's file. Each side times the program's own work
# in its process: kvrun reports each file's time with KAVREL_STATS set; the peers load the compiled
# program between two readings of their internal real time.
kavrel="env KAVREL_STATS=1 $root/tools/wine-run $kvrun"
cat > "$work/driver.lisp" <<'LISP'
(let ((start (get-internal-real-time)))
  (load (first ext:*args*) :verbose nil :print nil)
  (format *error-output* "work ~,3f ms~%"
          (/ (* 1000.0 (- (get-internal-real-time) start)) internal-time-units-per-second)))
LISP
clisp_run="clisp -q -norc $work/driver.lisp"
guile_run="env GUILE_AUTO_COMPILE=0 guile-3.0 -q -c"
# Guile 3 runs its object code through a JIT to native code; with the threshold at -1 its bytecode
# interpreter runs it, which shows what interpretation alone reaches on the same program.
guile_vm_run="env GUILE_JIT_THRESHOLD=-1 GUILE_AUTO_COMPILE=0 guile-3.0 -q -c"
guile_program() {
  printf '(let ((start (get-internal-real-time))) (load-compiled "%s") (format (current-error-port) "work ~a ms~%%" (exact->inexact (/ (* 1000 (- (get-internal-real-time) start)) internal-time-units-per-second))))' "$1"
}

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

# Start-up alone, shown on its own line; the first run also starts Wine's server.
run_once $kavrel "$work/empty.kv"
measure $kavrel "$work/empty.kv"
startKavrel=$bestCpu
startWall=$bestWall
startup=$(awk '/^start-up/ { print $2 }' "$work/err")
measure $clisp_run "$work/empty.fas"
startClisp=$bestCpu
measure $guile_run "$(guile_program "$work/empty.go")"
startGuile=$bestCpu
printf 'start-up: %.2f s cpu, %.2f s wall with Wine, the runtime alone (modules to the first form) %s ms;\n' \
  "$startKavrel" "$startWall" "$startup"
printf '          clisp %.2f s cpu, guile %.2f s cpu\n' "$startClisp" "$startGuile"
printf 'best of %s runs; s: the work timed in its process; pauses: the collector'"'"'s longest and average, ms\n' "$runs"
printf '%-12s %-6s %7s %8s %8s %7s %7s %7s %7s %7s %7s %7s %7s\n' benchmark answer "s" "peak KB" cells \
  "longest" "average" "clisp s" "guile s" "vm s" "/clisp" "/guile" "/vm"

# The answers a peer prints: the benchmark's output without the names its definitions print.
peer_answers() {
  grep -o '(def[a-z]* (\{0,1\}[^ ()]*' "$root/bench/$1.kv" | sed 's/^(def[a-z]* (\{0,1\}//' > "$work/defined"
  grep -vxF -f "$work/defined" "$root/bench/$1.out"
}

ratio() {
  case $2 in -|WRONG) echo - ;; *) awk "BEGIN { printf \"%.2fx\", $1 / ($2 > 0 ? $2 : 0.001) }" ;; esac
}

status=0
for name in $names; do
  measure $kavrel "$root/bench/$name.kv" "$root/bench/memory.kv"
  sed '$d' "$work/out" > "$work/answer"
  if cmp -s "$work/answer" "$root/bench/$name.out"; then answer=ok; else answer=WRONG; status=1; fi
  cells=$(tail -n 1 "$work/out" | tr -d '()' | awk '{print $4}')
  kavrelWork=$(awk "BEGIN { printf \"%.3f\", $bestWork }")
  longest=$(awk '/^collections/ { print ($2 > 0) ? $4 : "-" }' "$work/err")
  average=$(awk '/^collections/ { print ($2 > 0) ? $7 : "-" }' "$work/err")
  kavrelPeak=$bestPeak
  peer_answers "$name" > "$work/expected"
  clispTime=-; guileTime=-; vmTime=-
  for peer in clisp guile vm; do
    case $peer in clisp) ext=lisp; object=fas ;; *) ext=scm; object=go ;; esac
    source=$root/bench/peers/$name.$ext
    [ -f "$source" ] || continue
    [ $peer = vm ] || compile_peer "$source" "$ext" "$work/$name.$object"
    case $peer in
      clisp) measure $clisp_run "$work/$name.fas" ;;
      guile) measure $guile_run "$(guile_program "$work/$name.go")" ;;
      vm) measure $guile_vm_run "$(guile_program "$work/$name.go")" ;;
    esac
    if cmp -s "$work/out" "$work/expected"; then
      time=$(awk "BEGIN { printf \"%.3f\", $bestWork }")
    else
      time=WRONG
      status=1
    fi
    case $peer in clisp) clispTime=$time ;; guile) guileTime=$time ;; vm) vmTime=$time ;; esac
  done
  printf '%-12s %-6s %7s %8s %8s %7s %7s %7s %7s %7s %7s %7s %7s\n' "$name" "$answer" "$kavrelWork" "$kavrelPeak" "$cells" \
    "$longest" "$average" "$clispTime" "$guileTime" "$vmTime" "$(ratio "$kavrelWork" "$clispTime")" \
    "$(ratio "$kavrelWork" "$guileTime")" "$(ratio "$kavrelWork" "$vmTime")"
done
exit $status
