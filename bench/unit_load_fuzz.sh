#!/bin/bash
# The program-unit mutation loop at its full count (CI runs fewer), run as the resource one is:
# seeded mutants of a packaged fork's 'SYMB' 0 and 'Load' units, each table set and its units
# loaded, with every handle ending at a no-access page.
# Usage: bench/unit_load_fuzz.sh [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/resource_fuzz.sh" "${1:-100000}" "$root/build/x86_64/tests/storage_unit_load_mutation_test.exe"
