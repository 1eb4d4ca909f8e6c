#!/usr/bin/env bash
# Checks the layout of the C++ files (their formatting, then the source tree's layout rules) and
# runs every test of one build preset with CTest. Services the integration tests need are started
# and stopped by the tests' own fixtures.
set -euo pipefail
preset="${1:-dev}"
cd "$(dirname "$0")/.."
bash scripts/check-format.sh
bash scripts/check-layout.sh
ctest --preset "$preset"

# Optimised builds meet compiler warnings the others do not, and warnings are errors. The dev
# preset compiles the layers and the application under src/ exactly as optimised as the release
# preset, so its build, done before the tests, is that check too. Other presets build the release
# preset's layers and application for it: the tests and benchmarks are built and run above, and
# building them again optimised would double the time this takes.
if [ "$preset" != release ] && [ "$preset" != dev ]; then
  echo "Building the release preset (src/ only)"
  # whisper.cpp is not built again: the dev build's copy under build/_shared serves both.
  cmake --preset release >/dev/null
  cmake --build --preset release --target src/all
fi
