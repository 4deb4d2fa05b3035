#!/usr/bin/env bash
# The Debian 13 root of KDE Plasma 6 for the tests (see debian-root.sh).
exec "$(dirname "$0")/debian-root.sh" plasma6 "$@"
