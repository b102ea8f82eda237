#!/bin/sh
# Runs a test program on an 8-bit display of its own, in the session's Wine prefix, with the
# 8-bit cases required to find that display.
set -u
program=$1
shift
. "$(dirname "$0")/../../tools/xvfb.sh"
start_xvfb 800x600x8 || exit 1
trap 'kill $xvfb_pid 2>/dev/null' EXIT
KAVREL_EXPECT_8BIT=1 "$(dirname "$0")/../../tools/wine-run" "$program" "$@"
