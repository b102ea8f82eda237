#!/bin/sh
# A million typed reads, each of a record that no handle holds, in one run: a database of 100,000
# records of the four kinds is made (file 1), then read round and round (file 2), whose time kvrun
# reports and this script prints. Usage: typed_record_reads.sh /path/to/kvrun.exe [reads]
set -eu
kvrun=$1
reads=${2:-1000000}
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > make.kv <<'KV'
(define records 25000)                           ; of each kind, in updates of 12,500 handles
(define (text-of _i) (string-append "record " (string _i)))
(create-database "reads.db")
(define db (open-database "reads.db" :mode 'input-output))
(define (array-of _k) (let ((_a (make-array 2 3))) (array-set! _a _k 1 2) _a))
(for-each (lambda (_k) (put-record-vector (vector _k (- _k)) "VTPL" _k db) (put-record-array (array-of _k) "ATPL" _k db))
          '(1 2 3))
(define (number-handle _i) (let ((_h (new-handle 4))) (mset-mac 4 (* 1000 _i) _h 0) _h))
(define (template _type _i) (copy-handle (get-record _type (+ 1 (remainder _i 3)) db nil)))
(define (add-kind _type _data)
  (let ((_i 0) (_batch nil))
    (while (< _i records)
      (let ((_h (_data _i)))
        (add-record _h _type _i nil db nil)
        (set! _batch (cons _h _batch)))
      (set! _i (+ _i 1))
      (when (or (= _i records) (= (remainder _i 12500) 0))
        (update-database db)
        (for-each release-record _batch)
        (set! _batch nil)))
    (count-records _type db)))
(list (add-kind "NUMB" number-handle) (add-kind "TEXT" (lambda (_i) (string->handle (text-of _i))))
      (add-kind "VECT" (lambda (_i) (template "VTPL" _i))) (add-kind "ARRY" (lambda (_i) (template "ATPL" _i))))
KV
cat > read.kv <<KV
(define (read-many _n)
  (let ((_i 0) (_wrong 0))
    (while (< _i _n)
      (let* ((_id (remainder (quotient _i 4) records)) (_k (+ 1 (remainder _id 3))))
        (unless (case (remainder _i 4)
                  (0 (= (get-record-number "NUMB" _id db) (* 1000 _id)))
                  (1 (equal? (get-record-string "TEXT" _id db) (text-of _id)))
                  (2 (= (vector-ref (get-record-vector "VECT" _id db) 1) (- _k)))
                  (t (= (array-ref (get-record-array "ARRY" _id db) 1 2) _k)))
          (set! _wrong (+ _wrong 1))))
      (set! _i (+ _i 1)))
    (list _n _wrong)))
(read-many $reads)
KV
status=0
KAVREL_STATS=1 "$wine_run" "$kvrun" "$work/make.kv" "$work/read.kv" >out 2>stats || status=$?
tr -d '\r' <out >actual
[ "$status" -eq 0 ] || { cat actual stats >&2; echo "kvrun exited with status $status" >&2; exit 1; }
printf 'records\ntext-of\nreads.db\ndb\narray-of\nnumber-handle\ntemplate\nadd-kind\n(25000 25000 25000 25000)\nread-many\n(%s 0)\n' "$reads" |
  diff -u - actual
awk -v reads="$reads" '/^file 1 /{make=$3} /^file 2 /{read=$3} END{printf "database made in %.1f s; %d typed reads in %.1f s, %.1f us each\n", make/1000, reads, read/1000, read*1000/reads}' stats
