#!/bin/bash
# Two runs of tools/kvrun on one Wine prefix, each on a virtual display of its own: the one that
# ends first must leave the other's program running, and each keeps its whole output.
# Usage: kvrun_concurrent.sh /path/to/tools/kvrun /path/to/kvrun.exe (absolute paths)
set -euo pipefail
kvrun=$1
export KAVREL_KVRUN=$2
work=$(mktemp -d)
trap 'exec 7>&-; rm -rf "$work"' EXIT
# A prefix of the runs' own (its directories new, its files linked), so that stopping its server
# touches no other program of the session. A file that the session's server renames meanwhile may
# be missed; the registry files are what the runs need.
cp -al "${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/kavrel/wineprefix}" "$work/prefix" 2>/dev/null || true
[ -f "$work/prefix/system.reg" ] && [ -f "$work/prefix/user.reg" ]
export WINEPREFIX=$work/prefix
unset DISPLAY
cd "$work"
echo "'first-started" > first.kv
echo "'second-done" > second.kv
# The first run reads the rest of its program from a FIFO, so it waits, mid-run, until the second
# run has ended. This shell holds the FIFO open for writing throughout, so nothing blocks on opening it.
mkfifo rest.kv
exec 7<>rest.kv
"$kvrun" first.kv rest.kv >first.out 2>/dev/null 7>&- &
first=$!
for _ in $(seq 1 120); do
  grep -q first-started first.out && break
  sleep 0.5
done
"$kvrun" second.kv >second.out 2>/dev/null 7>&-
printf "'first-finished\n" >&7
exec 7>&-
wait "$first"
printf 'first-started\nfirst-finished\n' | diff -u - first.out
printf 'second-done\n' | diff -u - second.out
