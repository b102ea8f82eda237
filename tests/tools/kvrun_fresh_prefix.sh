#!/bin/bash
# The first run of tools/kvrun on a machine, with no Wine prefix and no display yet: it makes both
# and evaluates every form of its file. Wine's error channel and the runtime's start-up trace are
# kept and shown when it fails.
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
start=$SECONDS
# Bounded below the test's own limit, so that what Wine said is shown however the run ends.
WINEDEBUG=err+all,fixme-all KAVREL_TRACE=1 timeout 240 "$kvrun" three.kv >out.txt 2>err.txt || status=$?
if [ "$status" -ne 0 ] || ! printf '3\n(a b)\nc\n' | diff -u - out.txt; then
  echo "kvrun exited with $status after $((SECONDS - start)) s; its error output, Wine's errors and the start-up trace:" >&2
  cat err.txt >&2
  exit 1
fi
