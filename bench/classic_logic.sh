#!/bin/sh
# Times the logic engine beside SWI-Prolog on classic Prolog benchmarks, the programs of
# tests/kernel/classic_logic (each in both languages, clause order kept; the list and the files in
# its file benchmarks). Each side runs a benchmark's work KAVREL_BENCH_RUNS times (default 5) in its
# own process and the median counts, in CPU time, so that a busy machine slows neither: Kavrel's
# from kvrun's statistics (KAVREL_STATS, in the system's steps of 10 to 16 ms), SWI-Prolog's from
# statistics(cputime). Prints both times and Kavrel's divided by SWI-Prolog's, and whether the
# answers are SWI-Prolog's (exit status 1 when not); without swipl (Debian's swi-prolog-nox)
# Kavrel's times alone. Not a test: CI does not run it.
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

# Kavrel runs each benchmark's work in files of their own, whose CPU time kvrun reports
# (KAVREL_STATS): the program is file 1, show file 2, the answers file 3, then from file 4 each run
# of each benchmark.
echo '(define (show _name _answers) (display _name) (for-each display _answers) (void))' > show.kv
cat > time.pl <<PL
timed(B) :-
    findall(D, (between(1, $runs, _), statistics(cputime, T0), work(B), statistics(cputime, T1), D is T1 - T0), Ds),
    msort(Ds, S), R is $runs // 2, nth0(R, S, T), format("(time ~w ~9f)~n", [B, T]).
PL
: > kavrel.out
: > kavrel.times
: > swipl.out
for file in $(awk '{ print $2 }' "$programs/benchmarks" | uniq); do
  names=
  for name in $(awk -v file="$file" '$2 == file { print $1 }' "$programs/benchmarks"); do
    case " $wanted " in *" $name "*) names="$names $name" ;; esac
  done
  [ -n "$names" ] || continue
  {
    echo "(begin (display 'answers) (void))"
    for name in $names; do echo "(show '$name ($name-answers))"; done
  } > answers.kv
  set -- "$programs/$file.kv" "$work/show.kv" "$work/answers.kv"
  for name in $names; do
    echo "(begin ($name-work) (void))" > "$name.kv"
    i=0
    while [ $i -lt "$runs" ]; do set -- "$@" "$work/$name.kv"; i=$((i + 1)); done
  done
  KAVREL_STATS=1 "$root/tools/wine-run" "$kvrun" "$@" 2>stats | tr -d '\r' | sed '1,/^answers$/d' >> kavrel.out
  # The median CPU time of each benchmark's runs, in seconds.
  awk -v names="$names" -v runs="$runs" '
    BEGIN { n = split(names, list, " ") }
    /^cpu / && $2 > 3 { k = int(($2 - 4) / runs) + 1; cpu[k, ($2 - 4) % runs] = $3 / 1000 }
    END {
      for (k = 1; k <= n; k++) {
        for (i = 0; i < runs; i++) v[i] = cpu[k, i]
        for (i = 0; i < runs; i++) for (j = i + 1; j < runs; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        print "time", list[k], v[int(runs / 2)]
      }
    }' stats >> kavrel.times
  if [ -n "$swipl" ]; then
    goal=$(for name in $names; do printf "show(['%s']), timed('%s'), " "$name" "$name"; done)
    swipl -q -g "${goal}true" -t halt "$programs/$file.pl" "$programs/show.pl" time.pl >> swipl.out
  fi
done

# Each benchmark's answers into a file of its own per side, then one line per benchmark.
split_answers() {
  grep -v '^(time ' "$1.out" | awk -v side="$1" -v names=" $wanted " \
    'index(names, " " $0 " ") { file = side "." $0; printf "" > file; next } file { print > file }'
}
split_answers kavrel
split_answers swipl
grep '^(time ' swipl.out | tr -d '()' > swipl.times || true
status=0
printf '%-12s %10s %10s %8s  %s\n' benchmark 'kavrel s' 'swipl s' ratio answers
for name in $wanted; do
  kavrel=$(awk -v name="$name" '$2 == name { printf "%.4f", $3 }' kavrel.times)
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
