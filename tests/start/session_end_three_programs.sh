#!/bin/bash
# Wine ends the session (wineboot --end-session) while three packaged programs of their own each
# hold a change for their exit hooks: A doc1.rsrc opened for reading and changed (a change that
# cannot be written), B doc2.rsrc opened for writing and changed, C w.db with a record added and not
# yet written. No program holds the end of the session with an alert: A's failure goes to its log
# beside it (a.log), naming the file; B's and C's changes are on disc, doc1.rsrc is as it was, and
# every program ends with status 0, and only once its exit hooks have all run (Wine ends a program
# whose windows have all answered). Prints the time each took to end, from the start of the end of
# the session. Wine ends every program of the session with a window: this test runs alone.
# Usage: session_end_three_programs.sh /path/to/kvpack.exe /path/to/kvrun.exe
set -eu
kvpack=$1
kvrun=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine_run="$root/tools/wine-run"
end_limit=30  # s for Wine to end the session; a program held by an alert holds it for ever
start_limit=40  # s for the three programs to start, on a loaded machine
work=$(mktemp -d)
names="a b c"
. "$here/session_end_programs.sh"
trap remove_programs EXIT

# The unit of one program: start-appl makes its change, then started-NAME.db to say so; it never
# quits by itself, and its do-quit agrees.
unit() {
  printf '(define session (new-class (quote session)))\n(session (define (start-appl)\n%s\n  (create-database "started-%s.db")))\n(define Appl (make-instance session))\n(define (do-quit) t)\n' "$2" "$1"
}
package() {
  mkdir "$work/$1"
  printf '(creator "KVS3")\n(settings :title "Session end %s")\n(units "change.kv")\n' "$1" >"$work/$1/manifest.kv"
  unit "$1" "$2" >"$work/$1/change.kv"
  "$wine_run" "$kvpack" "Z:$work/$1/" "Z:$work/$1.exe" >/dev/null
}
package a '  (create-resource-file "doc1.rsrc" "KVS3" "KDOC" nil t)
  (openresfile "doc1.rsrc" t)
  (addresource (string->handle "A'"'"'s change") "TEXT" 128 "")'
package b '  (create-resource-file "doc2.rsrc" "KVS3" "KDOC" nil t)
  (openresfile "doc2.rsrc" nil)
  (addresource (string->handle "B'"'"'s change") "TEXT" 128 "")'
package c '  (create-database "w.db")
  (add-record (string->handle "C'"'"'s record") "NOTE" 1 "" (open-database "w.db" :mode (quote output)))'

cd "$work"
start_programs
end_session
report_ends

cat >read.kv <<'KV'
(define (text-of _path)
  (let ((_file (openresfile _path t)))
    (if (= _file -1)
        (list 'not-opened (reserror))
        (let ((_h (getresource "TEXT" 128)))
          (prog1 (if _h (handle->string _h) 'none) (closeresfile _file))))))
(text-of "doc1.rsrc")
(text-of "doc2.rsrc")
(define db (open-database "w.db"))
(get-record-string "NOTE" 1 db)
KV
"$wine_run" "$kvrun" "$work/read.kv" | tr -d '\r' >read.out
printf "text-of\nnone\nB's change\ndb\nC's record\n" | diff -u - read.out || { echo "a change is lost"; exit 1; }
# A's failure, in its log: the error as the alert would show it, and the file left as it was.
[ -e a.log ] || { echo "program a left no log"; exit 1; }
tr -d '\r' <a.log >a.txt
grep -q ' Error: 1010-36, -61, ' a.txt || { echo "a.log lacks the error:"; cat a.txt; exit 1; }
grep -q 'doc1.rsrc: changes not written as the session ended$' a.txt || { echo "a.log lacks the file:"; cat a.txt; exit 1; }
for name in b c; do [ ! -e "$name.log" ] || { echo "program $name, which wrote its change, left a log:"; cat "$name.log"; exit 1; }; done
echo "every change that could be written is written"
