#!/usr/bin/env bash
# Runs every test of one build preset with CTest. Services the integration tests need are
# started and stopped by the tests' own fixtures.
set -euo pipefail
preset="${1:-dev}"
cd "$(dirname "$0")/.."
ctest --preset "$preset"
