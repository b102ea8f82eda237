#!/bin/bash
# The seeded random programs of text views of tests/lang/random_text_views.kv at a larger count (CI
# runs 20), under the collector's torture mode with the message queue polled and every text view
# on pages of its own that fault once it is freed: every run must print its line.
# Usage: bench/random_text_views.sh [count]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed '/^;; runs/,$d' "$root/tests/lang/random_text_views.kv" > "$work/random_text_views.kv"
for ((n = 1; n <= count; n++)); do echo "(run-once $n)"; done >> "$work/random_text_views.kv"
start=$(date +%s)
status=0
(cd "$work" && KAVREL_GC_TORTURE=1 KAVREL_POLL_EVENTS=1 KAVREL_VIEW_GUARD=1 \
  "$root/tools/kvrun" random_text_views.kv) > "$work/output" || status=$?
done_runs=$(tr -d '\r' < "$work/output" | grep -c '^(run [0-9]* done)$' || true)
echo "runs: $done_runs of $count ended, exit status $status, $(( $(date +%s) - start )) s"
[ "$done_runs" -eq "$count" ] && [ "$status" -eq 0 ]
