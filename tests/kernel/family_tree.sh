#!/bin/sh
# The logic engine beside SWI-Prolog on the family tree of 2,000 people that family_tree.awk
# writes: every answer of ancestor, cousin and sibling, in the same order (clause order, depth
# first), and their counts, which also hold the tree itself fixed.
# Usage: family_tree.sh /path/to/kvrun.exe
set -eu
kvrun=$1
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../../tools/wine-run"
command -v swipl >/dev/null || { echo "swipl is missing: third_party/setup-deps.sh installs it" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
awk -v syntax=kv -f "$here/family_tree.awk" > tree.kv
awk -v syntax=pl -f "$here/family_tree.awk" > tree.pl
# Each question: its name, its answers one a line, then their count.
cat > show.kv <<'KV'
(define (show _name _answers) (display _name) (for-each display _answers) (length _answers))
(show 'ancestor (ancestors))
(show 'cousin (cousins))
(show 'sibling (siblings))
KV
cat > show.pl <<'PL'
show(Name, Goal, X, Y) :-
    findall(X-Y, Goal, Answers), format("~w~n", [Name]),
    forall(member(A-B, Answers), format("(~w ~w)~n", [A, B])),
    length(Answers, N), format("~w~n", [N]).
:- initialization((show(ancestor, ancestor(X1, Y1), X1, Y1), show(cousin, cousin(X2, Y2), X2, Y2),
                   show(sibling, sibling(X3, Y3), X3, Y3), halt)).
PL
"$wine_run" "$kvrun" "$work/tree.kv" "$here/family_rules.kv" "$work/show.kv" | tr -d '\r' |
  sed '1,/^show$/d' > kavrel.out
swipl -q tree.pl "$here/family_rules.pl" show.pl > swipl.out
grep -x '[0-9]*' swipl.out | tr '\n' ' ' > counts
echo "answers from SWI-Prolog: $(cat counts)"
[ "$(cat counts)" = "61456 7720 2388 " ] || { echo "the tree is not the one expected" >&2; exit 1; }
cmp kavrel.out swipl.out || { diff swipl.out kavrel.out | head -20 >&2; exit 1; }
