#!/usr/bin/env bash
# Builds everything for Linux and for Windows and runs every test: unit tests natively and under
# Wine, end-to-end tests under Xvfb and under Wine on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
status=0
for preset in linux windows; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
for preset in linux windows; do
  echo "=== Tests: $preset"
  ctest --preset "$preset" || status=1
done
exit $status
