#!/bin/bash
# Installs what is missing, builds both programs, and runs every test under Wine and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
KAVREL_XVFB=1
KAVREL_PRINTER=1
KAVREL_NULL_SOUND=1
source "$root/tools/wine-session.sh"
KAVREL_STRICT_SKIPS=1 ctest --test-dir "$root/build/x86_64" --output-on-failure -j "$(nproc)" --timeout 300
