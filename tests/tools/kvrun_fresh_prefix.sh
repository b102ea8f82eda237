#!/bin/bash
# The first run of tools/kvrun on a machine, with no Wine prefix and no display yet: it makes both
# and evaluates every form of its file.
# Usage: kvrun_fresh_prefix.sh /path/to/tools/kvrun /path/to/kvrun.exe (absolute paths)
set -euo pipefail
kvrun=$1
export KAVREL_KVRUN=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
unset WINEPREFIX DISPLAY
cd "$work"
printf '(+ 1 2)\n(list (quote a) "b")\n(car (quote (c d)))\n' > three.kv
status=0
"$kvrun" three.kv >out.txt 2>err.txt || status=$?
cat err.txt >&2
printf '3\n(a b)\nc\n' | diff -u - out.txt
[ "$status" -eq 0 ] || { echo "kvrun exited with $status" >&2; exit 1; }
