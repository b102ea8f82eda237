#!/bin/bash
# Times quitting in a Wine prefix of its own as an author's prefix has it: Wine manages the windows
# (the tests' prefixes turn that off), and the display has no window manager. Prints the
# milliseconds from the window sample's File > Quit, from the first sample's own quit (its trace's
# "quit") and from the last output of a kvrun program to the end of the process, beside the whole
# run of `cmd /c exit` in the same prefix.
# Usage: bench/quit_time.sh [PROGRAMS]
#   PROGRAMS: a folder holding kavrel-stripped.exe, kvpack.exe and kvrun.exe (default build/x86_64);
#   the timer is build/x86_64/bench_quit_timer.exe. KAVREL_BENCH_RUNS (default 5) runs of each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
programs=$(cd "${1:-$root/build/x86_64}" && pwd)
timer=$root/build/x86_64/bench_quit_timer.exe
runs=${KAVREL_BENCH_RUNS:-5}
work=$(mktemp -d /tmp/kavrel-quit.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb_pid=
end_bench() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap end_bench EXIT
if [ -z "${DISPLAY:-}" ] || [ "${KAVREL_XVFB:-}" = 1 ]; then
  source "$root/tools/xvfb.sh"
  start_xvfb 1024x768x24
fi
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
"$root/tools/wine64" wineboot --init >/dev/null 2>&1

mkdir -p "$work/window" "$work/sample"
pack() { KAVREL_KVPACK=$programs/kvpack.exe "$root/tools/kvpack" "$1" "$2" --runtime "$programs/kavrel-stripped.exe" >/dev/null; }
pack "$root/packaging/window_sample" "$work/window/window.exe"
pack "$root/packaging/sample" "$work/sample/sample.exe"
echo "'kvrun-program-ended" > "$work/end.kv"

# Runs the timer `runs` times in a folder; prints the figures and their median.
measure() {
  local label=$1 folder=$2
  shift 2
  local figures=()
  for _ in $(seq "$runs"); do
    figures+=("$(cd "$folder" && "$root/tools/wine64" "$timer" "$@" | tr -d '\r')")
  done
  local median
  median=$(printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  printf '%-34s %8s ms   (%s)\n' "$label" "$median" "${figures[*]}"
}

echo "programs: $programs"
measure "window sample, File > Quit" "$work/window" post "Kavrel window sample" 10001 "Z:$work/window/window.exe"
measure "sample, its own quit" "$work/sample" line quit "Z:$work/sample/sample.exe"
measure "kvrun, end of the program" "$work" line kvrun-program-ended "Z:$programs/kvrun.exe" "Z:$work/end.kv"
measure "cmd /c exit, whole run" "$work" whole cmd /c exit
