#!/usr/bin/env bash
# Fails when the source tree breaks one of its layout rules, and names every offending line.
# Each rule is one grep over the tracked sources; add a rule as one more `rule` call below.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# rule <message> <grep -E pattern> <path>...: the pattern must match no line of the paths.
rule() {
  local message="$1" pattern="$2"
  shift 2
  local hits
  hits="$(git ls-files -z -- "$@" | xargs -0 -r grep -nE -- "$pattern" || true)"
  if [ -n "$hits" ]; then
    echo "$message" >&2
    printf '%s\n' "$hits" | sed 's/^/  /' >&2
    status=1
  fi
}

# The application layer has no widgets: nothing under src/app reaches up into src/ui.
rule "src/app includes src/ui (dependencies point downwards only):" \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]ui/' 'src/app/*.cpp' 'src/app/*.h'

# The application model's own file stays a facade over its areas: that rule goes here.

exit "$status"
