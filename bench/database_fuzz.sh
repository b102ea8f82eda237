#!/bin/bash
# The record-database mutation loop at its full count (CI runs fewer), run as the resource one is:
# seeded mutants opened, walked with every reader, changed, updated, compacted and reopened, with
# every handle ending at a no-access page.
# Usage: bench/database_fuzz.sh [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/bench/resource_fuzz.sh" "${1:-100000}" "$root/build/x86_64/tests/storage_database_mutation_test.exe"
