#!/bin/sh
# Reads files of 20,000 and 1,000,000 lines of 41 bytes (a line feed included) line by line with
# readline, and again a block at a time with read-block and string-position, counting the lines,
# each in one kvrun; Python reads the same files with `for line in f`. Prints each side's time in
# milliseconds, the best of KAVREL_BENCH_RUNS (default 3) runs.
# Usage: bench/read_lines.sh [path/to/kvrun.exe] [line count...]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
kvrun=${1:-$root/build/x86_64/kvrun.exe}
[ $# -gt 0 ] && shift
counts=${*:-20000 1000000}
runs=${KAVREL_BENCH_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

for count in $counts; do
  python3 -c "
import sys
with open('lines$count.txt', 'w', newline='') as f:
    for i in range($count):
        f.write(f'{i:07d} placename {i % 977:05d} north {i % 89:03d}.{i % 7919:06d}\n')
"
done

# The time of each way in milliseconds, from the runtime's own clock, and the lines each counted.
cat > read_lines.kv <<'KAVREL'
(define file-class (new-class 'file-class obj-file))
(file-class (defslot mode :default nil))
(file-class (defslot pathname :default nil))
(define (open-input _name)
  (let ((_f (make-instance file-class)))
    (_f (set 'pathname _name) (set 'mode 'input) (link-object) (open))
    _f))
(define (by-lines _name)
  (let ((_f (open-input _name)) (_lines 0))
    (while (not (_f (end-of-stream?))) (readline _f) (set! _lines (+ _lines 1)))
    (_f (destroy-c))
    _lines))
(define (by-blocks _name)
  (let ((_f (open-input _name)) (_block (make-string 65536)) (_lines 0) (_n 1) (_at nil))
    (while (> _n 0)
      (set! _n (_f (read-block _block 65536)))
      (set! _at (string-position 10 _block nil nil 0))
      (while (and _at (< _at _n))
        (set! _lines (+ _lines 1))
        (set! _at (string-position 10 _block nil nil (+ _at 1)))))
    (_f (destroy-c))
    _lines))
(define (timed _way _name)
  (let ((_start (milliseconds)) (_lines (_way _name)))
    (list (- (milliseconds) _start) _lines)))
KAVREL
for count in $counts; do
  echo "(list 'lines $count 'readline (timed by-lines \"lines$count.txt\") 'read-block (timed by-blocks \"lines$count.txt\"))" >> read_lines.kv
done

cat > read_lines.py <<'PYTHON'
import sys, time
for name in sys.argv[1:]:
    start = time.perf_counter()
    lines = 0
    with open(name) as f:
        for line in f:
            lines += 1
    print(name, round((time.perf_counter() - start) * 1000, 1), lines)
PYTHON

i=0
while [ $i -lt "$runs" ]; do
  echo "run $((i + 1)): kvrun"
  WINEDEBUG=-all "$root/tools/wine-run" "$kvrun" read_lines.kv | tr -d '\r' | grep '^(lines'
  echo "run $((i + 1)): python3"
  python3 read_lines.py $(for count in $counts; do echo "lines$count.txt"; done)
  i=$((i + 1))
done
