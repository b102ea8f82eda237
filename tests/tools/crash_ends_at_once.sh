#!/bin/bash
# A program that crashes in a Wine session of the tests ends at once, with a failing status, and
# tools/wine-run says that it crashed: Wine's debugger, which held a crashed program until the
# test's time limit, is off there (tools/wine-session.sh).
# Usage: crash_ends_at_once.sh /path/to/crashing_program.exe
set -u
program=$1
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
limit=20  # seconds; the crash ends the program in well under one on a loaded machine
output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
timeout -k 5 "$limit" "$wine_run" "$program" >"$output" 2>&1 || status=$?
failed=0
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "the crashed program had not ended after $limit s" >&2
  failed=1
elif [ "$status" -eq 0 ]; then
  echo "the crashed program ended with status 0" >&2
  failed=1
fi
grep -q '^about to fault' "$output" || { echo "the program did not start" >&2; failed=1; }
grep -q '^wine-run: .* crashed' "$output" || { echo "wine-run did not say that the program crashed" >&2; failed=1; }
[ "$failed" -eq 0 ] || cat "$output" >&2
exit "$failed"
