#!/bin/bash
# The styled text's mutation loop at its full count (CI runs fewer): seeded mutants of style
# resources of every version and of old edit resources, each given to a text holding runs and
# pictures, with every handle ending at a no-access page.
# Usage: bench/styled_text_resource_fuzz.sh [count] [path/to/text_styled_text_resource_mutation_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-20000}
program=${2:-$root/build/x86_64/tests/text_styled_text_resource_mutation_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program"
