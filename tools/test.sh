#!/bin/bash
# Installs what is missing, builds both programs, packages the deliverables of both, and runs every
# test under Wine and Xvfb; prints the time each stage took.
# The tests that must run alone (RUN_SERIAL: real input, the focus, the printer queue) run in Wine
# sessions of their own, beside the session of all the others: a session has its own display,
# prefix, wineserver and printer, so alone in a session is alone in all they need.
# The tests start once the x86_64 build is made: the i686 build and the packaging run beside them,
# and each session runs the tests that read those (label `packaged`) after the others.
# Usage: tools/test.sh (--built: the tests alone, once the set-up and the x86_64 build are done)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage_start=$SECONDS
end_stage() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
if [ "${1:-}" != --built ]; then
  "$root/third_party/setup-deps.sh"
  end_stage set-up
  KAVREL_SETUP_DONE=1 "$root/tools/build.sh" x86_64
  end_stage "x86_64 build"
  # The tests run in a network namespace of their own where the machine allows it (as root): its
  # loopback is theirs alone, so that the HTTP tests' server has ports 80 and 443 there whatever
  # listens on the machine's (a web server, another run of the suite). Elsewhere that server says
  # which program holds a port it needs.
  if [ "$(id -u)" = 0 ] && command -v ip >/dev/null && unshare --net true 2>/dev/null; then
    echo "== the tests run in a network namespace of their own"
    exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$root/tools/test.sh" --built
  fi
  echo "== the tests run in the machine's network: no namespace of their own could be made"
fi
KAVREL_XVFB=1
KAVREL_PRINTER=1
KAVREL_NULL_SOUND=1
export KAVREL_STRICT_SKIPS=1
build=$root/build/x86_64
run=$(mktemp -d /tmp/kavrel-test.XXXXXX)
# The tests that run alone mostly wait on Wine and its windows: two sessions of them even on two
# cores, where each of the two took about as long as the session of all the others (9 and 11 minutes).
alone_sessions=2
[ "$(nproc)" -ge 8 ] && alone_sessions=3
mapfile -t patterns < <("$root/tools/alone_groups.py" "$build" "$alone_sessions")
[ "${#patterns[@]}" = $((alone_sessions + 1)) ] || { echo "test.sh: the tests could not be listed" >&2; exit 1; }
# Each ctest run keeps its own Testing/ folder: a folder whose test file names the build's.
ctest_in() {
  mkdir -p "$run/$1"
  echo "subdirs(\"$build\")" >"$run/$1/CTestTestfile.cmake"
  ctest --test-dir "$run/$1" --output-on-failure --timeout 300 "${@:2}"
}
# The i686 build runs beside the Wine sessions' start and the tests, at their priority: at the
# lowest, a machine busy with other work left it the time for nothing, and the packaged tests waited
# for it long after the others had ended. The deliverables of both builds are then packaged in the
# main session, whose environment the session writes to $run/session.env once it is made.
# $run/packaged holds the status once done.
(
  status=0
  KAVREL_SETUP_DONE=1 "$root/tools/build.sh" i686 || status=$?
  echo "== i686 build: $((SECONDS - stage_start)) s"
  until [ -s "$run/session.env" ]; do
    kill -0 $$ 2>/dev/null || exit 1
    sleep 0.2
  done
  source "$run/session.env"
  [ "$status" != 0 ] || "$root/tools/deliverables.sh" || status=$?
  echo "== packaging: done $((SECONDS - stage_start)) s after the x86_64 build"
  echo "$status" >"$run/packaged.tmp"
  mv "$run/packaged.tmp" "$run/packaged"
) >"$run/packaging.log" 2>&1 &
packaging_pid=$!
# Waits for the packaging; fails when it failed or ended without a word.
wait_for_packaging() {
  until [ -s "$run/packaged" ]; do
    kill -0 $$ 2>/dev/null || exit 1
    kill -0 "$packaging_pid" 2>/dev/null || [ -s "$run/packaged" ] || return 1
    sleep 0.2
  done
  [ "$(cat "$run/packaged")" = 0 ]
}
# A session's tests: those of the pattern that read nothing packaged, then, once packaged, the rest.
run_tests() {
  local name=$1 status=0
  shift
  ctest_in "$name" "$@" -LE '^packaged$' || status=1
  if wait_for_packaging; then
    ctest_in "$name-packaged" "$@" -L '^packaged$' || status=1
  else
    status=1
  fi
  return $status
}
alone_pids=()
for group in $(seq "$alone_sessions"); do
  (
    source "$root/tools/wine-session.sh"
    run_tests "alone-$group" -R "${patterns[$group]}"
  ) >"$run/alone-$group.log" 2>&1 &
  alone_pids+=($!)
done
source "$root/tools/wine-session.sh"
end_stage "wine sessions"
export -p >"$run/session.env.tmp"
mv "$run/session.env.tmp" "$run/session.env"
status=0
run_tests others -j "$(nproc)" -E "${patterns[0]}" || status=1
wait "$packaging_pid" || true
echo "== the i686 build and the packaging:"
cat "$run/packaging.log"
for group in $(seq "$alone_sessions"); do
  wait "${alone_pids[$((group - 1))]}" || status=1
  echo "== the tests that run alone, session $group:"
  cat "$run/alone-$group.log"
done
[ "$(cat "$run/packaged" 2>/dev/null)" = 0 ] || { echo "test.sh: the i686 build or the packaging failed" >&2; status=1; }
rm -rf "$run"
end_stage tests
exit $status
