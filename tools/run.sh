#!/bin/bash
# Installs what is missing, builds, packages the sample application of packaging/sample into
# build/sample/sample.exe and runs it there under Wine (on the display in DISPLAY when there is
# one, else on a virtual one); then prints where the program took its resources and settings
# from, and the log the sample writes. build/sample/start-up.txt keeps every start-up step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
folder=$root/build/sample
mkdir -p "$folder"
"$root/tools/kvpack" "$root/packaging/sample" "$folder/sample.exe"
cd "$folder"
rm -f sample.log
status=0
KAVREL_TRACE=1 KAVREL_KVRUN=$folder/sample.exe "$root/tools/kvrun" 2>start-up.txt || status=$?
tr -d '\r' <start-up.txt | grep -E '^(application resources|settings:|memory|end)' || true
echo "sample.exe ended with exit code $status"
if [ -f sample.log ]; then
  cat sample.log
else
  echo "no sample.log: the program ended before its first unit ran"
fi
exit $status
