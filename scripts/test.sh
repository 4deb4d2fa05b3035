#!/usr/bin/env bash
# Builds everything for Linux and for Windows and runs every test: unit tests natively, under Wine
# and under AddressSanitizer and UndefinedBehaviorSanitizer, a fixed number of inputs for each fuzz
# target, end-to-end and fault tests under Xvfb and under Wine on Xvfb, a minute of soak, and the
# checks of the packages that scripts/package.sh makes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
status=0
for preset in linux windows sanitize fuzz; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# The packages, for their checks among the tests; the Windows builds above are reused.
scripts/package.sh || status=1
for preset in linux windows sanitize fuzz; do
  echo "=== Tests: $preset"
  ctest --preset "$preset" || status=1
done
exit $status
