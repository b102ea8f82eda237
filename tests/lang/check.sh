#!/bin/sh
# Runs a Kavrel source file with kvrun in a scratch folder of its own, which files the source makes
# go to, and compares what it writes and its exit status with what is expected: the output beside
# it, and status 1 when that output shows an error alert reaching the top level, else 0. A crash
# after the last expected line thus fails too.
set -eu
kvrun=$1
source=$2
expected=${source%.kv}.out
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
work=$(mktemp -d)
actual=$(mktemp)
wine_log=$(mktemp)
trap 'rm -rf "$work" "$actual" "$wine_log"' EXIT
cd "$work"
run() {
  status=0
  KAVREL_WINE_LOG=$wine_log "$wine_run" "$kvrun" "$source" >"$actual" || status=$?
}
run
# Wine's loader now and then ends at once, status 0 and nothing written, before the program starts
# (seen on a busy test display): its trace of loaded images then lacks kvrun's own. Such a run
# checked nothing, so it is made once more; a kvrun that started and wrote nothing fails.
if [ "$status" -eq 0 ] && [ ! -s "$actual" ] && [ -s "$expected" ] &&
   ! grep -q 'loaddll:.*Loaded L".*kvrun\.exe"' "$wine_log"; then
  echo "Wine ended kvrun before it started, with status 0 and nothing written: run again; what Wine said:" >&2
  cat "$wine_log" >&2
  run
fi
same=0
tr -d '\r' <"$actual" | diff -u "$expected" - || same=1
expected_status=0
grep -q '^alert: Error' "$expected" && expected_status=1
if [ "$status" -ne "$expected_status" ]; then
  echo "kvrun exited with status $status, expected $expected_status" >&2
  same=1
fi
# tools/wine-run shows what Wine said when the status is not 0; here it is shown for any failure.
if [ "$same" -ne 0 ] && [ "$status" -eq 0 ]; then
  echo "what Wine said:" >&2
  tail -n 200 "$wine_log" >&2
fi
exit $same
