#!/bin/sh
# Runs the base64 tests in a folder of their own, then has the host's decoder (coreutils) read back
# each text they left and compares it with the bytes it came from.
set -eu
program=$1 source=$2  # the test program and its --test_source
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$run" "$program" "$source"
count=0
for text in random*.b64; do
  tr -d '\r' <"$text" | base64 -d | cmp - "${text%.b64}.bin"
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no texts were left"; exit 1; }
echo "the host's decoder read back $count texts"
