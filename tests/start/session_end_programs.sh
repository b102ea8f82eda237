# Sourced by the tests that end the session while several packaged programs of their own run
# (session_end_three_programs.sh, session_end_modal.sh). They set $root, $work (a scratch folder),
# $names, $start_limit and $end_limit (in s); each program NAME is $work/NAME.exe and makes
# started-NAME.db in its folder once it is under way.
# The functions run in $work.
# - start_programs starts each program in a subshell that keeps its process id in NAME.pid, and
#   its status and time in NAME.ended once it ends; its trace goes to NAME.trace. It waits until
#   every program has started, and exits 1 when one does not.
# - end_session ends the session (wineboot --end-session) from $began, its trace in wineboot.trace,
#   and waits until every program's end is noted; it exits 1 when the end of the session does not
#   end within $end_limit.
# - report_ends [CHECK] prints the time each program took to end, from $began, and exits 1 when one
#   still runs, ended with a status other than 0, heard no end of the session, or was ended in its
#   exit hooks; CHECK NAME, a function of the script, checks more of each program that ended and
#   answers non-zero on a fault it printed.
# - remove_programs, the script's trap on exit, ends the programs still running and removes $work.
remove_programs() {
  for name in $names; do
    [ -s "$work/$name.pid" ] && [ ! -e "$work/$name.ended" ] && kill -9 "$(cat "$work/$name.pid")" 2>/dev/null
  done
  rm -rf "$work"
}

start_programs() {
  for name in $names; do
    (
      KAVREL_TRACE=1 WINEDEBUG=-all "$root/tools/wine64" "$work/$name.exe" 2>"$name.trace" >/dev/null &
      echo $! >"$name.pid"
      status=0
      wait $! || status=$?
      echo "$status $EPOCHREALTIME" >"$name.ended"
    ) &
  done
  local waited=0
  for name in $names; do
    while [ ! -e "started-$name.db" ] && [ ! -e "$name.ended" ] && [ "$waited" -lt $((start_limit * 10)) ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    [ -e "started-$name.db" ] || { echo "program $name did not start"; tr -d '\r' <"$name.trace" | tail -5; exit 1; }
  done
}

# wineboot's trace says which window answered what, and which process it ended.
end_session() {
  began=$EPOCHREALTIME
  if ! WINEDEBUG=+wineboot timeout "$end_limit" "$root/tools/wine64" wineboot --end-session 2>wineboot.trace; then
    echo "the end of the session did not end within $end_limit s (refused, or held by a program)"
    grep -a 'end_session\|terminating' wineboot.trace || true
    for name in $names; do
      [ -e "$name.ended" ] && continue
      echo "program $name still runs; its trace ends:"
      tr -d '\r' <"$name.trace" | tail -3
    done
    exit 1
  fi
  # wineboot returns once it has ended each program; their subshells note it a moment later.
  local waited=0 all
  while [ "$waited" -lt 100 ]; do
    all=1
    for name in $names; do [ -e "$name.ended" ] || all=0; done
    [ "$all" -eq 1 ] && break
    sleep 0.1
    waited=$((waited + 1))
  done
}

report_ends() {
  local failed=0 status ended
  for name in $names; do
    if [ ! -e "$name.ended" ]; then
      echo "program $name still runs after the end of the session"
      failed=1
      continue
    fi
    read -r status ended <"$name.ended"
    awk -v n="$name" -v s="$status" -v from="$began" -v to="$ended" \
      'BEGIN { printf "program %s ended with status %d after %.2f s\n", n, s, to - from }'
    [ "$status" -eq 0 ] || failed=1
    [ $# -eq 0 ] || "$1" "$name" || failed=1
    tr -d '\r' <"$name.trace" | grep -qx 'quit: the session ends' || { echo "program $name: no end of the session in its trace"; failed=1; }
    # Ended by Wine only once its exit hooks had run: its trace is whole.
    tr -d '\r' <"$name.trace" | tail -1 | grep -qx 'end' || { echo "program $name was ended in its exit hooks"; failed=1; }
  done
  [ "$failed" -eq 0 ] || { grep -a 'end_session\|terminating' wineboot.trace || true; exit 1; }
}
