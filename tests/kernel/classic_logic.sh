#!/bin/sh
# The logic engine's answers on classic Prolog benchmarks (classic_logic/, listed in its file
# benchmarks), the same, in number and in order, as SWI-Prolog's on the same programs, and as those
# kept in classic_logic/expected, which the engine gave before its cut stopped being an exception
# and SWI-Prolog gives too. Without swipl only the kept answers are compared.
# Usage: classic_logic.sh /path/to/kvrun.exe
set -eu
kvrun=$1
here=$(cd "$(dirname "$0")" && pwd)
programs=$here/classic_logic
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/swipl.out"
files=$(awk '{ print $2 }' "$programs/benchmarks" | uniq)
# The programs run side by side, each in a kvrun of its own: a Wine process takes seconds to start.
for file in $files; do
  names=$(awk -v file="$file" '$2 == file { print $1 }' "$programs/benchmarks")
  {
    echo '(define (show _name _answers) (display _name) (for-each display _answers) (void))'
    echo "(begin (display 'answers) (void))"
    for name in $names; do echo "(show '$name ($name-answers))"; done
  } > "$work/$file.show.kv"
  "$here/../../tools/wine-run" "$kvrun" "$programs/$file.kv" "$work/$file.show.kv" > "$work/$file.kavrel" &
  if command -v swipl >/dev/null; then
    list=$(echo $names | sed "s/\([^ ]*\)/'\1'/g; s/ /, /g")
    swipl -q -g "show([$list])" -t halt "$programs/$file.pl" "$programs/show.pl" >> "$work/swipl.out"
  fi
done
wait
for file in $files; do tr -d '\r' < "$work/$file.kavrel" | sed '1,/^answers$/d'; done > "$work/kavrel.out"
status=0
if command -v swipl >/dev/null; then
  cmp -s "$work/swipl.out" "$programs/expected" ||
    { echo "SWI-Prolog's answers are not the ones kept" >&2; diff "$programs/expected" "$work/swipl.out" | head -20 >&2; status=1; }
  cmp -s "$work/swipl.out" "$work/kavrel.out" ||
    { echo "the answers differ from SWI-Prolog's" >&2; diff "$work/swipl.out" "$work/kavrel.out" | head -20 >&2; status=1; }
else
  echo "swipl is not installed: the answers are compared with the ones kept"
fi
cmp -s "$programs/expected" "$work/kavrel.out" ||
  { echo "the answers differ from the ones kept" >&2; diff "$programs/expected" "$work/kavrel.out" | head -20 >&2; status=1; }
[ $status -eq 0 ] && echo "$(grep -c . "$work/kavrel.out") lines of answers as expected"
exit $status
