#!/bin/bash
# The style resource mutation loops at their full count (CI runs fewer): seeded mutants of every
# version and of old edit resources read from handles that each end at a no-access page.
# Usage: bench/style_resource_fuzz.sh [count] [path/to/text_style_resource_mutation_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
program=${2:-$root/build/x86_64/tests/text_style_resource_mutation_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program"
