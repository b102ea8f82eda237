#!/bin/bash
# Installs what is missing, builds, and runs the program under Wine (on a display if one exists,
# else on a virtual one), printing its start-up steps.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
source "$root/tools/wine-session.sh"
KAVREL_TRACE=1 /usr/lib/wine/wine64 "$root/build/x86_64/kavrel.exe" 2>&1 | tr -d '\r'
