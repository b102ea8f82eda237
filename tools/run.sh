#!/bin/bash
# Installs what is missing, builds, packages the deliverables (tools/deliverables.sh) and runs morva
# under Wine: on the display in DISPLAY when there is one, until its window is closed; else on a
# virtual display, where it is closed once its portrait window is up. Then prints where the
# program took its resources and settings from, and the log morva writes beside itself
# (build/deliverables/x86_64/morva.log). build/run/start-up.txt keeps every start-up step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
"$root/tools/deliverables.sh"
folder=$root/build/run
mkdir -p "$folder"
cd "$folder"
program=$root/build/deliverables/x86_64/morva.exe
log=$(dirname "$program")/morva.log
rm -f "$log"
status=0
if [ -n "${DISPLAY:-}" ]; then
  KAVREL_TRACE=1 KAVREL_KVRUN=$program "$root/tools/kvrun" 2>start-up.txt || status=$?
else
  source "$root/tools/wine-session.sh"
  KAVREL_TRACE=1 "$root/tools/wine64" "$program" 2>start-up.txt &
  morva=$!
  for _ in $(seq 600); do
    grep -q '^start-appl' "$log" 2>/dev/null && break
    kill -0 "$morva" 2>/dev/null || break
    sleep 0.1
  done
  sleep 2
  # The window closed as a user closes it: taskkill sends it WM_CLOSE.
  "$root/tools/wine64" taskkill /im morva.exe >/dev/null 2>&1 || true
  wait "$morva" || status=$?
fi
tr -d '\r' <start-up.txt | grep -E '^(application resources|settings:|memory|end)' || true
echo "morva.exe ended with exit code $status"
if [ -f "$log" ]; then
  tr -d '\r' <"$log"
else
  echo "no morva.log: the program ended before its first unit ran"
fi
exit $status
