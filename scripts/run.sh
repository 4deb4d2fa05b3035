#!/usr/bin/env bash
# Builds Tapmint for Linux and starts it. Without a display it gives a short demonstration under
# Xvfb instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset linux >/dev/null
cmake --build --preset linux
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build/linux/desktop/linux/tapmint
fi
echo "No display: running the demonstration under Xvfb."
exec python3 scripts/demo.py "$@"
