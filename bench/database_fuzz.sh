#!/bin/bash
# The record-database mutation loop at its full count (CI runs fewer): seeded mutants opened,
# walked with every reader, changed, updated, compacted and reopened, with every handle ending at a
# no-access page.
# Usage: bench/database_fuzz.sh [count] [path/to/storage_database_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
program=${2:-$root/build/x86_64/tests/storage_database_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program" \
  --gtest_filter=DatabaseTest.MutantsEndInDataOrErrors
