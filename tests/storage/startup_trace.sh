#!/bin/sh
# Runs a copy of the program, with an empty resource file as its RI file beside it, with its
# start-up trace, and compares the steps with the expected ones.
set -eu
program=$1
expected=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/kavrel.exe"
# The empty 286-byte fork: the header (data at 256, map at 256, no data, a 30-byte map), then the
# map: the header's copy, six zero bytes, no attributes, type list at 28, names at 30, no type.
fields='\000\000\001\000\000\000\001\000\000\000\000\000\000\000\000\036'
{
  printf "$fields"
  head -c 240 /dev/zero
  printf "$fields"
  printf '\000\000\000\000\000\000\000\000\000\034\000\036\377\377'
} >"$folder/kavrel.RI"
status=0
KAVREL_TRACE=1 "$(dirname "$0")/../../tools/wine-run" "$folder/kavrel.exe" 2>"$folder/trace" >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  exit 1
fi
tr -d '\r' <"$folder/trace" | grep -v '^start ' | diff -u "$expected" -
