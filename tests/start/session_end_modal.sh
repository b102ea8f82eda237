#!/bin/bash
# Wine ends the session (wineboot --end-session) while four packaged programs of their own each
# hold a record added to a database left open for writing, and each waits for its user: "alert" on
# its error alert (an error with no Error-Handler), "question" on a question window made modal,
# "waiting" in a loop of its own until its modal window goes, "dialog" on a file dialog. Each is
# asked like any other program: its modal window or dialog closed (the alert's text going to its
# log), its do-quit asked, every exit hook run. The session ends; every record is on disc, every
# program ends with status 0 once its exit hooks have all run. Prints the time each took to end,
# from the start of the end of the session. Wine ends every program of the session with a window:
# this test runs alone.
# Usage: session_end_modal.sh /path/to/kvpack.exe /path/to/kvrun.exe /path/to/owned_window.exe
set -eu
kvpack=$1
kvrun=$2
owned_window=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
wine_run="$root/tools/wine-run"
end_limit=40    # s for Wine to end the session; a program that refuses or holds it fails the test
start_limit=60  # s for the programs to start, on a loaded machine
work=$(mktemp -d)
names="alert question waiting dialog"
. "$here/session_end_programs.sh"
trap remove_programs EXIT

# What every program holds, after the views of view_prelude.kv: a database NAME.db made and opened
# for writing, a record added for its exit hook to write, and do-quit, which notes that it was asked
# in NAME-quit.db and agrees.
cat >"$work/common.kv" <<'KV'
(define question-window (new-class 'question-window view-events obj-window))
(question-window (define (out-of-modal _h _v) t))
(question-window (define (modal-deactivate) nil))
(define desktop nil)
(define (open-question)
  (set! desktop (make-view view 'desktop nil '(:position (0 . 0) :size (0 . 0) :title "desktop")))
  (let ((_w (make-view question-window 'question desktop
                       '(:position (160 . 120) :size (100 . 320) :title "Save?" :type :moveable-modal))))
    (_w (show))
    (desktop (set-modal _w))))
(define (add-pending-record _name)
  (create-database (string-append _name ".db"))
  (add-record (string->handle (string-append _name "'s record")) "NOTE" 1 ""
              (open-database (string-append _name ".db") :mode 'output)))
(define started nil)
(define (say-started)
  (if (not started) (create-database (string-append "started-" program-name ".db")))
  (set! started t))
(define (do-quit) (create-database (string-append program-name "-quit.db")) t)
(define session (new-class 'session))
(session (define (print-self) "#<session>"))
(session (define (suspend) nil))
(session (define (resume) nil))
(define Appl (make-instance session))
KV
# The start of each program, after its record: what it waits on, and started-NAME.db made once the
# question is up or the loop turns, or just before the alert or the dialog.
start_of() {
  case $1 in
    alert) echo '(say-started) (car 5)' ;;
    question) echo '(open-question) (say-started)' ;;
    waiting) echo '(open-question) (while (desktop (get-modal)) (say-started) (process-events nil nil t))' ;;
    dialog) echo '(say-started) (kavrel-choose-file (lambda (_path) nil) nil nil "Choose a note" "*.txt" "Notes" nil nil)' ;;
  esac
}
package() {
  mkdir "$work/$1"
  printf '(creator "KVS5")\n(settings :title "Session end %s")\n(units "view_prelude.kv" "common.kv" "start.kv")\n' \
    "$1" >"$work/$1/manifest.kv"
  cp "$here/view_prelude.kv" "$work/common.kv" "$work/$1/"
  printf '(define program-name "%s")\n(session (define (start-appl) (add-pending-record program-name) %s))\n' \
    "$1" "$(start_of "$1")" >"$work/$1/start.kv"
  "$wine_run" "$kvpack" "Z:$work/$1/" "Z:$work/$1.exe" >/dev/null
}
for name in $names; do package "$name"; done

cd "$work"
start_programs
# The alert and the file dialog are up: windows the frames own.
for name in alert dialog; do
  title=$("$wine_run" "$owned_window" "Session end $name" | tr -d '\r') || { echo "program $name shows no dialog"; exit 1; }
  echo "program $name shows its dialog \"$title\""
done

end_session
asked_to_quit() { [ -e "$1-quit.db" ] || { echo "program $1: its do-quit was not asked"; return 1; }; }
report_ends asked_to_quit

{
  for name in $names; do
    printf '(define db (open-database "%s.db"))\n(get-record-string "NOTE" 1 db)\n(close-database db nil)\n' "$name"
  done
} >read.kv
"$wine_run" "$kvrun" "$work/read.kv" | tr -d '\r' | grep -v '^db$' >read.out
printf "alert's record\nquestion's record\nwaiting's record\ndialog's record\n" | diff -u - read.out ||
  { echo "a record is lost"; exit 1; }
# The alert's text, in the log beside the program: the error's message.
[ -e alert.log ] || { echo "program alert left no log"; exit 1; }
tr -d '\r' <alert.log | grep -qx '[-0-9]* [:0-9]* Error: 1010-2, 5, #<session>, (), ()' || { echo "alert.log lacks the error:"; cat alert.log; exit 1; }
for name in question waiting dialog; do [ ! -e "$name.log" ] || { echo "program $name, which showed no alert, left a log:"; cat "$name.log"; exit 1; }; done
echo "every record is written"
