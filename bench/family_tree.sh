#!/bin/sh
# Times the logic engine beside SWI-Prolog on the family tree of 2,000 people that
# tests/kernel/family_tree.awk writes: every answer of ancestor, cousin and sibling, collected in a
# list, the best of three runs of each, timed inside each process (Kavrel: cpu-counter; SWI-Prolog:
# statistics(cputime)). Prints the answers, both times and their ratio; SWI-Prolog's columns stay
# empty when swipl (Debian's swi-prolog-nox) is not installed. Not a test: CI does not run it.
# Usage: bench/family_tree.sh [path/to/kvrun.exe]   (default build/x86_64/kvrun.exe; set
# WINEPREFIX and DISPLAY as for the tests)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
kvrun=${1:-$root/build/x86_64/kvrun.exe}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk -v syntax=kv -f "$root/tests/kernel/family_tree.awk" > tree.kv
awk -v syntax=pl -f "$root/tests/kernel/family_tree.awk" > tree.pl

# Each question's line: its name, its answers and the fewest counter ticks of three runs.
cat > time.kv <<'KV'
(define (ticks _question)
  (let ((_start (cpu-counter))) (apply _question nil) (- (cpu-counter) _start)))
(define (best _name _question)
  (list _name (length (apply _question nil)) (min (ticks _question) (ticks _question) (ticks _question))))
(best 'ancestor ancestors)
(best 'cousin cousins)
(best 'sibling siblings)
KV
# The counter's rate: a file that only spins for a while reports its ticks, which kvrun's own
# timing of the file (KAVREL_STATS, from the same counter) turns into seconds.
cat > rate.kv <<'KV'
(define (spin _n) (let ((_start (cpu-counter))) (while (> _n 0) (set! _n (- _n 1))) (- (cpu-counter) _start)))
(list 'rate (spin 10000000))
KV
KAVREL_STATS=1 "$root/tools/wine-run" "$kvrun" "$work/tree.kv" "$root/tests/kernel/family_rules.kv" \
  "$work/time.kv" "$work/rate.kv" 2>stats | tr -d '\r' | grep '^(' | tr -d '()' > kavrel
rate=$(awk '$1 == "rate" { print $2 }' kavrel)
seconds=$(awk '/^file 4 / { print $3 / 1000 }' stats)

cat > time.pl <<'PL'
ticks(Goal, X, Y, N, T) :-
    statistics(cputime, T0), findall(X-Y, Goal, Answers), statistics(cputime, T1),
    length(Answers, N), T is T1 - T0.
best(Name, Goal, X, Y) :-
    ticks(Goal, X, Y, N, T1), ticks(Goal, X, Y, _, T2), ticks(Goal, X, Y, _, T3),
    T is min(T1, min(T2, T3)), format("~w ~w ~6f~n", [Name, N, T]).
:- initialization((best(ancestor, ancestor(X1, Y1), X1, Y1), best(cousin, cousin(X2, Y2), X2, Y2),
                   best(sibling, sibling(X3, Y3), X3, Y3), halt)).
PL
if command -v swipl >/dev/null; then
  swipl -q tree.pl "$root/tests/kernel/family_rules.pl" time.pl > swipl
else
  echo "swipl is not installed: Kavrel alone"
  : > swipl
fi

printf '%-10s %8s %10s %10s %8s %8s\n' question answers 'kavrel s' 'swipl s' answers ratio
awk -v rate="$rate" -v seconds="$seconds" '
  FNR == NR { swipl[$1] = $3; swiplAnswers[$1] = $2; next }
  $1 != "rate" {
    kavrel = $3 / rate * seconds
    if ($1 in swipl) printf "%-10s %8d %10.4f %10.4f %8d %7.1fx\n", $1, $2, kavrel, swipl[$1], swiplAnswers[$1], kavrel / (swipl[$1] > 0 ? swipl[$1] : 0.000001)
    else printf "%-10s %8d %10.4f %10s %8s %8s\n", $1, $2, kavrel, "-", "-", "-"
  }' swipl kavrel
