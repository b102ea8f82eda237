#!/bin/bash
# The lexer's random automata at their full count (CI runs fewer): seeded automata built through
# the language and run over random text with every handle ending at a no-access page.
# Usage: bench/lexer_fuzz.sh [count] [path/to/lexer_lexer_mutation_test.exe]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-100000}
program=${2:-$root/build/x86_64/tests/lexer_lexer_mutation_test.exe}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
KAVREL_MUTANTS=$count KAVREL_TEST_BUDGET=0 KAVREL_HEAP_GUARD=1 "$root/tools/wine-run" "$program"
