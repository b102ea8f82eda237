#!/bin/bash
# The movie building mutation loops at their full count (CI runs fewer): seeded image descriptions,
# picture handles and atom containers through the building methods over the stand-in of QuickTime,
# with every handle ending at a no-access page.
# Usage: bench/movie_building_fuzz.sh [count] [path/to/services_movie_building_mutation_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
program=${2:-$root/build/x86_64/tests/services_movie_building_mutation_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program"
