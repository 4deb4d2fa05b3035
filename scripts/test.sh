#!/usr/bin/env bash
# Builds everything for Linux (x86-64, and arm64 with Debian's cross compiler) and for 64-bit and
# 32-bit Windows and runs every test: unit tests natively, the arm64 ones under qemu-user, under
# Wine for both Windows builds and under AddressSanitizer and
# UndefinedBehaviorSanitizer, a fixed number of inputs for each fuzz target, end-to-end and fault
# tests under Xvfb and under Wine on Xvfb (again for both Windows builds), a minute of soak, and
# the checks of the packages that scripts/package.sh makes. On a kernel that runs no 32-bit
# programs the 32-bit Wine tests report themselves skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
status=0
for preset in linux linux-arm64 windows windows-x86 sanitize fuzz; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
done
# An end-to-end test that no ctest entry runs would never run, and nothing would say so.
python3 tests/e2e/check_registered.py build/linux build/windows || status=1
# The packages, for their checks among the tests; the Windows builds above are reused.
scripts/package.sh || status=1
# What runs now, so that the end can tell a process that a test left behind.
running=$(mktemp)
python3 scripts/leftovers.py snapshot "$running"
for preset in linux linux-arm64 windows windows-x86 sanitize fuzz; do
  echo "=== Tests: $preset"
  ctest --preset "$preset" || status=1
done
echo "=== Processes left by the tests"
python3 scripts/leftovers.py check "$running" || status=1
rm -f "$running"
exit $status
