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
  case "$(basename "$bench")" in
    # Painting benchmarks need a display: a private X server for their run, large enough for
    # their 1320 × 820 windows.
    bench_ui_*) xvfb-run -a -s "-screen 0 1600x1000x24" "$bench" || status=1 ;;
    *) "$bench" || status=1 ;;
  esac
done
exit $status
