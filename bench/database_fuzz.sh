#!/bin/sh
# Runs the record-database mutation test with 100,000 mutants (CI runs fewer) and prints its figures.
# Usage: bench/database_fuzz.sh [count]   (WINEPREFIX and DISPLAY as for the tests)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
KAVREL_DATABASE_MUTANTS=${1:-100000} "$root/tools/wine-run" "$root/build/x86_64/tests/storage_database_test.exe" \
  --gtest_filter=DatabaseTest.MutantsEndInDataOrErrors
