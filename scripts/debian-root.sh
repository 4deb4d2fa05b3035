#!/usr/bin/env bash
# Builds, once per machine, a Debian 13 "trixie" root in which the tests run a desktop that Debian
# 12 lacks: "plasma6" (KDE Plasma 6's KWin and portals) or "gnome48" (GNOME Shell 48, mutter and
# GNOME's portals). A root is rebuilt only when its package list changes. Prints the root's path.
# Usage: scripts/trixie-root.sh plasma6|gnome48 [CACHE]   (default /var/cache/tapmint)
set -euo pipefail
# What the tests run inside either root beside the desktop: the bus, tapmint's own libraries
# (the Debian 12 build runs on the root's newer Qt), Python for the tests' helpers.
common=(
  dbus dbus-daemon libglib2.0-bin libqt6dbus6 libqt6widgets6 qt6-wayland libwayland-client0
  libxcb1 libxcb-xtest0 libxcb-keysyms1 libxcb-xkb1 libx11-6 libx11-xcb1 libei1 python3
  fonts-noto-cjk util-linux xdg-desktop-portal
)
case "${1:-}" in
  plasma6) packages=(kwin-wayland kwin-common xdg-desktop-portal-kde "${common[@]}") ;;
  gnome48)
    # gnome-control-center serves the portal's global shortcuts dialog; mesa, for a shell without
    # a GPU.
    packages=(gnome-shell mutter xdg-desktop-portal-gnome gnome-control-center dconf-cli
      libegl-mesa0 libgl1-mesa-dri "${common[@]}")
    ;;
  *)
    echo "usage: $0 plasma6|gnome48 [CACHE]" >&2
    exit 2
    ;;
esac
desktop=$1
shift
cache=${1:-/var/cache/tapmint}
root=$cache/trixie-$desktop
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
