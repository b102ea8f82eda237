#!/bin/sh
# Runs a test program on an 8-bit display of its own, in the session's Wine prefix, with the
# 8-bit cases required to find that display.
set -u
program=$1
shift
display=$((500 + $$ % 400))
Xvfb ":$display" -screen 0 800x600x8 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
DISPLAY=":$display" KAVREL_EXPECT_8BIT=1 "$(dirname "$0")/../../tools/wine-run" "$program" "$@"
