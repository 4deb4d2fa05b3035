#!/usr/bin/env bash
# Builds Tapmint for Linux and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux
if [[ -x build/linux/desktop/x11/tapmint ]]; then
  exec build/linux/desktop/x11/tapmint
fi
echo "Built the click engine and the settings file; the desktop program is not there yet."
