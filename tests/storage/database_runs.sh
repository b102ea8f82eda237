#!/bin/sh
# Records written by one run of the runtime and read back by the next: the first run leaves its
# database open, so its exit hook writes it; the second opens the file, reads, counts and adds.
# Usage: database_runs.sh /path/to/kvrun.exe
set -eu
kvrun=$1
wine_run="$(cd "$(dirname "$0")/../../tools" && pwd)/wine-run"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > first.kv <<'KV'
(create-database "runs.db")
(define db (open-database "runs.db" :mode 'output))
(put-record-number 1 "RUNS" 0 db)
(add-record (new-handle 3) "BLOB" 5 "left open" db)
(put-record-string "written by the first run" "TEXT" 1 db)
KV
cat > second.kv <<'KV'
(define db (open-database "runs.db" :mode 'output))
(put-record-number (+ 1 (get-record-number "RUNS" 0 db)) "RUNS" 0 db)
(list (get-record-number "RUNS" 0 db) (get-record-string "TEXT" 1 db))
(get-record-size (get-record "BLOB" "LEFT OPEN" db))
KV
"$wine_run" "$kvrun" "$work/first.kv" | tr -d '\r' > first.out
"$wine_run" "$kvrun" "$work/second.kv" | tr -d '\r' > second.out
"$wine_run" "$kvrun" "$work/second.kv" | tr -d '\r' > third.out
printf 'runs.db\ndb\n' | diff -u - first.out
printf 'db\n(2 written by the first run)\n3\n' | diff -u - second.out
printf 'db\n(3 written by the first run)\n3\n' | diff -u - third.out
