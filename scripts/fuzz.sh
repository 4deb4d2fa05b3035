#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (default 600), one after another, and
# prints each one's last status line. Findings are written to build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/findings
for target in StrToIntFuzz SettingsReadFuzz SettingsWriteFuzz OptionsReadFuzz RunFuzz; do
  corpus="build/fuzz/tests/fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "=== $target for $seconds s"
  "build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$target-" "$corpus" "tests/fuzz/seeds/$target" 2>&1 |
    grep -E "^(#[0-9]+ +DONE|stat::number_of_executed_units|SUMMARY|==[0-9]+== ERROR)" || true
done
