#!/bin/bash
# The portrait module's mutation loops at their full count (CI runs fewer), run as the resource one
# is: byte strings and mutated codes, row lists of wrong shape, part bitmaps with random frames and
# mask blocks with random rects and view positions, with every handle ending at a no-access page.
# Usage: bench/morva_fuzz.sh [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/resource_fuzz.sh" "${1:-100000}" "$root/build/x86_64/tests/morva_morva_mutation_test.exe"
