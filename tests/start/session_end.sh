#!/bin/sh
# Wine ends the session (wineboot --end-session) while a packaged program runs with a record
# pending in a database it left open: its do-quit agrees, every exit hook runs before the process
# may be ended, the record is on disc and the program ends with status 0. Wine ends every program
# of the session with a window: this test runs alone.
# Usage: session_end.sh /path/to/kvpack.exe /path/to/kvrun.exe
set -eu
kvpack=$1
kvrun=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine_run="$root/tools/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app"
cat >"$work/app/manifest.kv" <<'KV'
(creator "KVSE")
(settings :title "Session end test")
(units "pending_record.kv" "agree.kv")
KV
cp "$here/pending_record.kv" "$work/app/"
echo '(define (do-quit) t)' >"$work/app/agree.kv"
cat >"$work/count.kv" <<'KV'
(define db (open-database "kept.db"))
(count-records "NOTE" db)
KV
"$wine_run" "$kvpack" "Z:$work/app/" "Z:$work/session.exe" >/dev/null
cd "$work"
KAVREL_TRACE=1 "$wine_run" "$work/session.exe" 2>trace >/dev/null &
program=$!
# However long the start takes: the program makes started.db, or ends without it.
while [ ! -e started.db ] && kill -0 "$program" 2>/dev/null; do sleep 0.1; done
[ -e started.db ] || { echo "the program ended before it started"; exit 1; }
"$root/tools/wine64" wineboot --end-session || { echo "the end of the session was refused"; exit 1; }
status=0
wait "$program" || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  tr -d '\r' <trace | tail -5
  exit 1
fi
"$wine_run" "$kvrun" "$work/count.kv" | tr -d '\r' >count.out
printf 'db\n1\n' | diff -u - count.out || { echo "the pending record is lost"; exit 1; }
# From the end of the session on, the exit hooks run newest first, as at every shutdown.
tr -d '\r' <trace >trace.txt
grep -qx 'quit: the session ends' trace.txt || { echo "no end of the session in the trace"; exit 1; }
sed -n '/^quit$/,$p' "$here/startup_trace.expected" | sed 1d >expected
sed -n '/^quit: the session ends$/,$p' trace.txt | sed 1d | diff -u expected -
