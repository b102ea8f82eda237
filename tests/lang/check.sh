#!/bin/sh
# Runs a Kavrel source file with kvrun in a scratch folder of its own, which files the source makes
# go to, and compares what it writes with the expected output beside it.
set -eu
kvrun=$1
source=$2
expected=${source%.kv}.out
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
actual=$("$wine_run" "$kvrun" "$source" | tr -d '\r')
printf '%s\n' "$actual" | diff -u "$expected" -
