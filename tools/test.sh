#!/bin/bash
# Installs what is missing, builds both programs, packages the deliverables of both, and runs every
# test under Wine and Xvfb; prints the time each stage took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stage_start=$SECONDS
end_stage() {
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}
"$root/third_party/setup-deps.sh"
end_stage set-up
KAVREL_SETUP_DONE=1 "$root/tools/build.sh"
end_stage builds
KAVREL_XVFB=1
KAVREL_PRINTER=1
KAVREL_NULL_SOUND=1
source "$root/tools/wine-session.sh"
end_stage "wine session"
"$root/tools/deliverables.sh"
end_stage packaging
status=0
KAVREL_STRICT_SKIPS=1 ctest --test-dir "$root/build/x86_64" --output-on-failure -j "$(nproc)" --timeout 300 || status=$?
end_stage tests
exit $status
