#!/bin/bash
# Installs what is missing, builds both programs, packages the deliverables of both, and runs every
# test under Wine and Xvfb; prints the time each stage took.
# The tests that must run alone (RUN_SERIAL: real input, the focus, the printer queue) run in Wine
# sessions of their own, beside the session of all the others: a session has its own display,
# prefix, wineserver and printer, so alone in a session is alone in all they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage_start=$SECONDS
end_stage() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
"$root/third_party/setup-deps.sh"
end_stage set-up
KAVREL_SETUP_DONE=1 "$root/tools/build.sh" x86_64
end_stage "x86_64 build"
KAVREL_XVFB=1
KAVREL_PRINTER=1
KAVREL_NULL_SOUND=1
export KAVREL_STRICT_SKIPS=1
build=$root/build/x86_64
run=$(mktemp -d /tmp/kavrel-test.XXXXXX)
alone_sessions=1
[ "$(nproc)" -ge 4 ] && alone_sessions=2
[ "$(nproc)" -ge 8 ] && alone_sessions=3
mapfile -t patterns < <("$root/tools/alone_groups.py" "$build" "$alone_sessions")
[ "${#patterns[@]}" = $((alone_sessions + 1)) ] || { echo "test.sh: the tests could not be listed" >&2; exit 1; }
# Each ctest run keeps its own Testing/ folder: a folder whose test file names the build's.
ctest_in() {
  mkdir -p "$run/$1"
  echo "subdirs(\"$build\")" >"$run/$1/CTestTestfile.cmake"
  ctest --test-dir "$run/$1" --output-on-failure --timeout 300 "${@:2}"
}
# The i686 build runs while the Wine sessions start, which mostly wait.
KAVREL_SETUP_DONE=1 "$root/tools/build.sh" i686 >"$run/i686.log" 2>&1 &
i686_pid=$!
alone_pids=()
for group in $(seq "$alone_sessions"); do
  (
    source "$root/tools/wine-session.sh"
    until [ -s "$run/packaged" ]; do
      kill -0 $$ 2>/dev/null || exit 1
      sleep 0.2
    done
    [ "$(cat "$run/packaged")" = 0 ] || exit 1
    ctest_in "alone-$group" -R "${patterns[$group]}"
  ) >"$run/alone-$group.log" 2>&1 &
  alone_pids+=($!)
done
source "$root/tools/wine-session.sh"
end_stage "wine sessions"
packaged=0
wait "$i686_pid" || packaged=$?
cat "$run/i686.log"
end_stage "i686 build, the rest"
[ "$packaged" != 0 ] || "$root/tools/deliverables.sh" || packaged=$?
echo "$packaged" >"$run/packaged"
end_stage packaging
[ "$packaged" = 0 ] || exit "$packaged"
status=0
ctest_in others -j "$(nproc)" -E "${patterns[0]}" || status=1
for group in $(seq "$alone_sessions"); do
  wait "${alone_pids[$((group - 1))]}" || status=1
  echo "== the tests that run alone, session $group:"
  cat "$run/alone-$group.log"
done
rm -rf "$run"
end_stage tests
exit $status
