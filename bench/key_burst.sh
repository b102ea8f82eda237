#!/bin/bash
# A burst of keys, one every millisecond, typed into a plain Win32 EDIT control and into the
# one-line field of a packaged program (bench/key_burst); prints each burst's time and their ratio.
# Usage: bench/key_burst.sh [KEYS] [PROGRAMS]
#   KEYS: the keys of a burst (default 1000); PROGRAMS: a folder holding kavrel-stripped.exe,
#   kvpack.exe and bench_key_burst.exe (default build/x86_64). KAVREL_BENCH_RUNS (default 3) runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keys=${1:-1000}
programs=$(cd "${2:-$root/build/x86_64}" && pwd)
runs=${KAVREL_BENCH_RUNS:-3}
if [ -z "${WINEPREFIX:-}" ]; then
  KAVREL_XVFB=1
  source "$root/tools/wine-session.sh"
fi
work=$(mktemp -d /tmp/kavrel-keys.XXXXXX)
trap 'rm -rf "$work"' EXIT
KAVREL_KVPACK=$programs/kvpack.exe "$root/tools/kvpack" "$root/bench/key_burst" "$work/field.exe" \
  --runtime "$programs/kavrel-stripped.exe" >/dev/null
for _ in $(seq "$runs"); do
  WINEDEBUG=-all "$root/tools/wine64" "$programs/bench_key_burst.exe" "Z:$work/field.exe" "$keys" | tr -d '\r'
done
