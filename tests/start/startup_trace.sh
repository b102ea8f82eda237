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
# first pass, and the built-in settings as its 'PREF' 256 (a fork without them does not start): the
# header (data at 256, map at 388, 132 bytes of data, a 70-byte map), the data (each a length, then
# the unit's text and the settings' 92 bytes), then the map: the header's copy, six zero bytes, no
# attributes, type list at 28, names at 70; two types of one resource each, 'Load' with its
# reference 18 bytes after the list's start and 'PREF' 30 bytes after it: id 0 with its data at 0,
# id 256 with its data at 36, neither with a name or attributes.
fields='\000\000\001\000\000\000\001\204\000\000\000\204\000\000\000\106'
unit="(add-process 'quit :one-shot? t)"
{
  printf "$fields"
  head -c 240 /dev/zero
  printf '\000\000\000\040%s' "$unit"
  printf '\000\000\000\134'
  printf '\000\000\125\360\000\000\175\000\000\000\040\000\000\004\223\340\000\026\343\140'
  printf '\000\017\102\100\000\012\256\140\000\000\000\000\000\000\000\036\007\000\001\061'
  printf '\000\000\000\000\002\200\001\340\000\011\000'
  head -c 41 /dev/zero
  printf "$fields"
  printf '\000\000\000\000\000\000\000\000\000\034\000\106'
  printf '\000\001Load\000\000\000\022PREF\000\000\000\036'
  printf '\000\000\377\377\000\000\000\000\000\000\000\000'
  printf '\001\000\377\377\000\000\000\044\000\000\000\000'
} >"$folder/kavrel.RI"
status=0
KAVREL_TRACE=1 "$(dirname "$0")/../../tools/wine-run" "$folder/kavrel.exe" 2>"$folder/trace" >/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "exit code $status, expected 0"
  exit 1
fi
tr -d '\r' <"$folder/trace" | grep -v '^start ' | diff -u "$expected" -
