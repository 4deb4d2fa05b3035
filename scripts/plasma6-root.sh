#!/usr/bin/env bash
# The Debian 13 root of KDE Plasma 6 for the tests (see trixie-root.sh).
exec "$(dirname "$0")/trixie-root.sh" plasma6 "$@"
