#!/usr/bin/env bash
# Runs every benchmark program of one build preset; each prints its BENCH lines.
set -euo pipefail
preset="${1:-dev}"
cd "$(dirname "$0")/.."
shopt -s nullglob
status=0
for bench in build/"$preset"/bench/*/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || status=1
done
exit $status
