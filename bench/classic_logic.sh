#!/bin/sh
# Times the logic engine beside SWI-Prolog on classic Prolog benchmarks, the programs of
# tests/kernel/classic_logic (each in both languages, clause order kept; the list and the files in
# its file benchmarks). Each side runs a benchmark's work KAVREL_BENCH_RUNS times (default 5) in its
# own process and the median counts: Kavrel timed with cpu-counter (whose rate a file that only
# spins gives, against kvrun's own timing of that file), SWI-Prolog with statistics(cputime). Prints
# both times and Kavrel's divided by SWI-Prolog's, and whether the answers are SWI-Prolog's (exit
# status 1 when not); without swipl (Debian's swi-prolog-nox) Kavrel's times alone. Not a test: CI
# does not run it.
# Usage: bench/classic_logic.sh [path/to/kvrun.exe] [name...]   (default build/x86_64/kvrun.exe,
# every benchmark; set WINEPREFIX and DISPLAY as for the tests)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
programs=$root/tests/kernel/classic_logic
kvrun=${1:-$root/build/x86_64/kvrun.exe}
kvrun=$(cd "$(dirname "$kvrun")" && pwd)/$(basename "$kvrun")  # the script works in a folder of its own
[ $# -gt 0 ] && shift
wanted=$(echo ${*:-$(awk '{ print $1 }' "$programs/benchmarks")})
runs=${KAVREL_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
command -v swipl >/dev/null && swipl=yes || { swipl=; echo "swipl is not installed: Kavrel alone"; }

# The counter's rate: a file that only spins for a while reports its ticks, which kvrun's own
# timing of the file (KAVREL_STATS, from the same counter) turns into seconds.
cat > rate.kv <<'KV'
(define (spin _n) (let ((_start (cpu-counter))) (while (> _n 0) (set! _n (- _n 1))) (- (cpu-counter) _start)))
(list 'rate (spin 10000000))
KV
KAVREL_STATS=1 "$root/tools/wine-run" "$kvrun" "$work/rate.kv" 2>stats | tr -d '\r' | grep '^(rate' | tr -d '()' > rate
ticksPerSecond=$(awk -v seconds="$(awk '/^file 1 / { print $3 / 1000 }' stats)" '{ print $2 / seconds }' rate)

# Each side prints a benchmark's answers after its name, then a line: time, the name, the median.
cat > time.kv <<KV
(define (show _name _answers) (display _name) (for-each display _answers) (void))
(define (ticks _work) (let ((_start (cpu-counter))) (apply _work nil) (- (cpu-counter) _start)))
(define (timed _name _work)
  (let ((_all nil)) (repeat $runs (set! _all (cons (ticks _work) _all)))
    (display (list 'time _name (list-ref (sort < _all) (quotient $runs 2)))) (void)))
KV
cat > time.pl <<PL
timed(B) :-
    findall(D, (between(1, $runs, _), statistics(cputime, T0), work(B), statistics(cputime, T1), D is T1 - T0), Ds),
    msort(Ds, S), R is $runs // 2, nth0(R, S, T), format("(time ~w ~9f)~n", [B, T]).
PL
: > kavrel.out
: > swipl.out
for file in $(awk '{ print $2 }' "$programs/benchmarks" | uniq); do
  names=
  for name in $(awk -v file="$file" '$2 == file { print $1 }' "$programs/benchmarks"); do
    case " $wanted " in *" $name "*) names="$names $name" ;; esac
  done
  [ -n "$names" ] || continue
  {
    echo "(begin (display 'answers) (void))"
    for name in $names; do echo "(show '$name ($name-answers)) (timed '$name $name-work)"; done
  } > run.kv
  "$root/tools/wine-run" "$kvrun" "$programs/$file.kv" "$work/time.kv" "$work/run.kv" | tr -d '\r' |
    sed '1,/^answers$/d' >> kavrel.out
  if [ -n "$swipl" ]; then
    goal=$(for name in $names; do printf "show(['%s']), timed('%s'), " "$name" "$name"; done)
    swipl -q -g "${goal}true" -t halt "$programs/$file.pl" "$programs/show.pl" time.pl >> swipl.out
  fi
done

# Each benchmark's answers into a file of its own per side, then one line per benchmark.
split_side() {
  grep -v '^(time ' "$1.out" | awk -v side="$1" -v names=" $wanted " \
    'index(names, " " $0 " ") { file = side "." $0; printf "" > file; next } file { print > file }'
  grep '^(time ' "$1.out" | tr -d '()' > "$1.times" || true
}
split_side kavrel
split_side swipl
status=0
printf '%-12s %10s %10s %8s  %s\n' benchmark 'kavrel s' 'swipl s' ratio answers
for name in $wanted; do
  kavrel=$(awk -v name="$name" -v rate="$ticksPerSecond" '$2 == name { printf "%.4f", $3 / rate }' kavrel.times)
  if [ -n "$swipl" ]; then
    theirs=$(awk -v name="$name" '$2 == name { printf "%.4f", $3 }' swipl.times)
    ratio=$(awk -v a="$kavrel" -v b="$theirs" 'BEGIN { printf "%.1fx", a / (b > 0 ? b : 0.000001) }')
    cmp -s "kavrel.$name" "swipl.$name" && same=same || { same=DIFFERENT; status=1; }
  else
    theirs=-; ratio=-; same=-
  fi
  printf '%-12s %10s %10s %8s  %s\n' "$name" "$kavrel" "$theirs" "$ratio" "$same"
done
exit $status
