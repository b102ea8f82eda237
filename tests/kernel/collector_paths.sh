#!/bin/sh
# Runs the collector's tests four times at once, each through a symbolic link from a folder whose
# path is one character longer than the last. The program's path and command line, which the process
# keeps on its heap, move the blocks allocated after them by the length of the path: four lengths in
# a row place the kernel block at every offset that the scan's reading of a native address as a
# Value can tell apart. A native word that reads as a Value naming a cell of a dropped list kept it
# alive through a collection from some folders and not from others: every run must pass.
set -eu
program=$1
run=$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=""
for n in 1 2 3 4; do
  folder=$work/$(printf '%*s' "$n" '' | tr ' ' d)
  mkdir "$folder"
  ln -s "$program" "$folder/kernel_tests.exe"
  (cd "$folder" && "$run" "$folder/kernel_tests.exe" --test_source=collector_test >"$work/run$n.log" 2>&1) &
  pids="$pids $!"
done
status=0
n=0
for pid in $pids; do
  n=$((n + 1))
  if ! wait "$pid"; then
    echo "the collector's tests failed from $work/$(printf '%*s' "$n" '' | tr ' ' d):"
    cat "$work/run$n.log"
    status=1
  fi
done
exit $status
