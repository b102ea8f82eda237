#!/bin/bash
# The image codecs' mutation loop at its full count (CI runs fewer): mutants of PNG, JPEG and DIB
# fixtures drawn, framed and converted, run by the fixtures' own script.
# Usage: bench/image_fuzz.sh [count per seed]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 sh "$root/tests/graphics/image_fixtures.sh" \
  "$root/build/x86_64/tests/graphics_image_fixtures_test.exe"
