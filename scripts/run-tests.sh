#!/usr/bin/env bash
# Checks the layout of the C++ files (their formatting, then the source tree's layout rules),
# runs every test of one build preset with CTest, and makes sure the release preset builds too.
# Services the integration tests need are started and stopped by the tests' own fixtures.
set -euo pipefail
preset="${1:-dev}"
cd "$(dirname "$0")/.."
bash scripts/check-format.sh
bash scripts/check-layout.sh
ctest --preset "$preset"

# Optimised builds meet compiler warnings the others do not, and warnings are errors. Only the
# layers and the application under src/: the tests and benchmarks are built and run above, and
# building them again optimised would double the time CI takes.
if [ "$preset" != release ]; then
  echo "Building the release preset (src/ only)"
  # whisper.cpp is not built again: the dev build's copy under build/_shared serves both.
  cmake --preset release >/dev/null
  cmake --build --preset release --target src/all
fi
