#!/bin/sh
# Runs a copy of the program, with a resource file of one unit as its RI file beside it, with its
# start-up trace, and compares the steps with the expected ones.
set -eu
program=$1
expected=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/kavrel.exe"
# A fork of one unit, 'Load' 0 as program text, that starts a process quitting at the main loop's
# first pass: the header (data at 256, map at 292, 36 bytes of data, a 50-byte map), the data (a
# length, then the text), then the map: the header's copy, six zero bytes, no attributes, type list
# at 28, names at 50; one type 'Load' of one resource, its reference list 10 bytes on: id 0, no
# name, no attributes, data at 0.
fields='\000\000\001\000\000\000\001\044\000\000\000\044\000\000\000\062'
unit="(add-process 'quit :one-shot? t)"
{
  printf "$fields"
  head -c 240 /dev/zero
  printf '\000\000\000\040%s' "$unit"
  printf "$fields"
  printf '\000\000\000\000\000\000\000\000\000\034\000\062'
  printf '\000\000Load\000\000\000\012'
  printf '\000\000\377\377\000\000\000\000\000\000\000\000'
} >"$folder/kavrel.RI"
status=0
KAVREL_TRACE=1 "$(dirname "$0")/../../tools/wine-run" "$folder/kavrel.exe" 2>"$folder/trace" >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  exit 1
fi
tr -d '\r' <"$folder/trace" | grep -v '^start ' | diff -u "$expected" -
