#!/bin/sh
# Runs a Kavrel source file with kvrun and compares what it writes with the expected output beside it.
set -eu
kvrun=$1
source=$2
expected=${source%.kv}.out
actual=$("$(dirname "$0")/../../tools/wine-run" "$kvrun" "$source" | tr -d '\r')
printf '%s\n' "$actual" | diff -u "$expected" -
