#!/bin/bash
# The resource fork mutation loop at its full count (CI runs fewer): seeded mutants opened, walked,
# changed and updated with every handle ending at a no-access page.
# Usage: bench/resource_fuzz.sh [count] [path/to/storage_resource_mutation_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
program=${2:-$root/build/x86_64/tests/storage_resource_mutation_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program"
