#!/usr/bin/env bash
# Builds, once per machine, the Debian 13 "trixie" root in which the tests run KDE Plasma 6's KWin
# and portals (Debian 12 has Plasma 5.27 only). It is rebuilt only when its package list changes.
# Prints the root's path. Usage: scripts/plasma6-root.sh [ROOT]   (default /var/cache/tapmint)
set -euo pipefail
packages=(
  kwin-wayland kwin-common xdg-desktop-portal xdg-desktop-portal-kde libei1 qt6-wayland dbus
  dbus-daemon libglib2.0-bin libqt6dbus6 libqt6widgets6 libwayland-client0 libxcb1 libxcb-xtest0
  libxcb-keysyms1 libxcb-xkb1 libx11-6 libx11-xcb1 python3 fonts-noto-cjk util-linux
)
cache=${1:-${TAPMINT_PLASMA6_ROOT:-/var/cache/tapmint}}
root=$cache/trixie-plasma6
stamp=$root/.tapmint-packages
wanted=$(printf '%s\n' "${packages[@]}" | sort -u)
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  echo "$root"
  exit 0
fi
command -v mmdebstrap >/dev/null || { echo "mmdebstrap is not installed" >&2; exit 1; }
# The same mirror as the machine's own packages.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
         head -n 1)
mirror=${mirror:-http://deb.debian.org/debian}
mkdir -p "$cache"
rm -rf "$root.partial"
include=$(IFS=,; echo "${packages[*]}")
mmdebstrap --quiet --variant=apt --include="$include" trixie "$root.partial" "$mirror" >&2
# KWin hands its restricted globals only to desktop files that KSycoca indexed, which needs an XDG
# menu in the root.
mkdir -p "$root.partial/etc/xdg/menus"
cat > "$root.partial/etc/xdg/menus/applications.menu" <<'MENU'
<Menu><Name>Applications</Name><DefaultAppDirs/><DefaultDirectoryDirs/><Include><All/></Include></Menu>
MENU
echo "$wanted" > "$root.partial/.tapmint-packages"
rm -rf "$root"
mv "$root.partial" "$root"
echo "$root"
