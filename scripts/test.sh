#!/usr/bin/env bash
# Builds everything for Linux and for Windows and runs every test: unit tests natively, under Wine
# and under AddressSanitizer and UndefinedBehaviorSanitizer, a fixed number of inputs for each fuzz
# target, end-to-end and fault tests under Xvfb and under Wine on Xvfb, and a minute of soak.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
status=0
for preset in linux windows sanitize fuzz; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
for preset in linux windows sanitize fuzz; do
  echo "=== Tests: $preset"
  ctest --preset "$preset" || status=1
done
exit $status
