#!/bin/bash
# kvrun after errors raised while forms are read and forms that run out of memory: each failing
# form gives one alert and the next form runs. The forms are made here, too large to keep: a list
# nested 200,000 deep, lists around the reader's depth limit, a list of more symbols than the
# symbol table holds and one of more cells than the node space can give, and a loop that conses
# until memory ends.
# Usage: kvrun_reader_errors.sh /path/to/kvrun.exe
set -euo pipefail
kvrun=$1
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
def nested(depth):
    return "(" * depth + ")" * depth
forms = [
    "(define (fill _l) (while t (set! _l (cons 1 _l))))",  # defined while symbols can still be made
    "(+ 1 1)",
    nested(200000),
    "(+ 1 2)",
    "(length '" + nested(1997) + ")",  # the deepest quoted list the reader takes
    "(length '" + nested(1998) + ")",
    "(+ 1 3)",
    "(list " + " ".join("s%d" % i for i in range(40000)) + ")",
    "(+ 1 4)",
    "(list" + " 1" * 2500000 + ")",
    "(+ 1 5)",
    "(fill nil)",
    "(+ 1 6)",
]
open("forms.kv", "w").write("\n".join(forms) + "\n")
PY
status=0
"$wine_run" "$kvrun" "$work/forms.kv" | tr -d '\r' >actual.out || status=$?
cat >expected.out <<'OUT'
fill
2
alert: Error: 1010-9, (), #<class KAVREL>, (), ()
3
1
alert: Error: 1010-9, (), #<class KAVREL>, (), ()
4
alert: Error: 1010-9, (), #<class KAVREL>, (), ()
5
alert: Out of Memory
6
alert: Out of Memory
7
OUT
diff -u expected.out actual.out
[ "$status" -eq 1 ] || { echo "kvrun exited with status $status, expected 1"; exit 1; }
