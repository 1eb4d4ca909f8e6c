#!/usr/bin/env bash
# Fails when a tracked C++ file is not laid out as the repository's .clang-format says, and
# names every such file. `make format` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

report="$(mktemp)"
trap 'rm -f "$report"' EXIT

# One clang-format per batch of files; it reports each offending line as
# "<file>:<line>:<column>: error: code should be clang-formatted".
status=0
git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 64 clang-format --dry-run -Werror 2>"$report" || status=$?

misformatted="$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" | sort -u)"
if [ -n "$misformatted" ]; then
  echo "These files are not formatted (run 'make format'):" >&2
  printf '%s\n' "$misformatted" | sed 's/^/  /' >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  # clang-format itself failed (a missing file, a bad .clang-format): show what it said.
  cat "$report" >&2
  exit "$status"
fi
