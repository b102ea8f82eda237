#!/bin/sh
# Runs the no-printer cases of the printing test with the session's PDF queue removed, then puts
# the queue back. Without a printer session the cases are skipped.
program=$1 source=$2  # the test program and its --test_source
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
[ -n "${KAVREL_PRINT_OUTPUT:-}" ] || exec "$tools/wine-run" "$program" "$source" --gtest_filter='NoPrinter*'
"$tools/print-queue.sh" remove
KAVREL_NO_PRINTER=1 "$tools/wine-run" "$program" "$source" --gtest_filter='NoPrinter*'
status=$?
"$tools/print-queue.sh" add
exit $status
