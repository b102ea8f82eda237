#!/bin/sh
# Runs the program with its start-up trace and compares the steps with the expected ones.
set -eu
program=$1
expected=$2
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
status=0
KAVREL_TRACE=1 "$(dirname "$0")/../../tools/wine-run" "$program" 2>"$trace" >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  exit 1
fi
tr -d '\r' <"$trace" | grep -v '^start ' | diff -u "$expected" -
