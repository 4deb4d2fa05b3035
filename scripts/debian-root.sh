#!/usr/bin/env bash
# Builds, once per machine, a Debian root in which the tests run desktops that Debian 12 lacks:
#   plasma6   Debian 13 "trixie": KDE Plasma 6's KWin and portals
#   gnome48   Debian 13 "trixie": GNOME Shell 48, mutter and GNOME's portals
#   forky     Debian "forky": every desktop of the release in one root (GNOME 50, Plasma 6.7,
#             sway, labwc, weston), so that a fresh machine fetches each package once
#   minimal12, minimalforky
#             Debian 12 and forky with only what any desktop has (the C library, the X11 and
#             Wayland client libraries, fontconfig with one Latin font, the D-Bus library): no Qt,
#             no CJK font, no apt. The portable archive runs in them.
#   minimal12-arm64
#             the same Debian 12 for 64-bit ARM, for the arm64 portable archive
#   trixie-arm64
#             Debian 13 for 64-bit ARM (what Raspberry Pi OS is built on) with apt and the
#             libraries that the arm64 package depends on, into which that package is installed,
#             and labwc, the desktop of Raspberry Pi OS, with wtype to press its keys
# The arm64 roots run their programs on this machine through qemu-user, which binfmt_misc starts
# for every arm64 program; this script registers it (and mounts binfmt_misc where the system has
# not), also when the root exists already.
# A root is rebuilt only when its package list changes. Prints the root's path.
# Usage: scripts/debian-root.sh plasma6|gnome48|forky|minimal12|minimalforky|minimal12-arm64|
#                                trixie-arm64 [CACHE]
#        (CACHE defaults to /var/cache/tapmint)
set -euo pipefail
# What the tests run inside any root beside the desktop: the bus, tapmint's own libraries (the
# Debian 12 build runs on the root's newer Qt), Python for the tests' helpers, setpriv to run a
# compositor that refuses root as another user.
common=(
  dbus dbus-daemon libglib2.0-bin libqt6dbus6 libqt6widgets6 qt6-wayland libwayland-client0
  libxcb1 libxcb-xtest0 libxcb-keysyms1 libxcb-xkb1 libx11-6 libx11-xcb1 libei1 python3
  fonts-noto-cjk util-linux xdg-desktop-portal
)
plasma=(kwin-wayland kwin-common xdg-desktop-portal-kde)
# gnome-control-center serves the portal's global shortcuts dialog; mesa, for a shell without a
# GPU.
gnome=(gnome-shell mutter xdg-desktop-portal-gnome gnome-control-center dconf-cli libegl-mesa0
  libgl1-mesa-dri)
# A desktop's least: the libraries the portable archive takes from the system, one Latin font,
# the keyboard descriptions (xkb-data), which every X server and Wayland compositor loads its
# keymaps from, and setpriv (util-linux) to run the program as a user.
minimal=(libc6 libstdc++6 libx11-6 libxcb1 libwayland-client0 libdbus-1-3 fontconfig
  fonts-dejavu-core xkb-data util-linux)
# What the arm64 package depends on, installed beforehand, so that apt installs it without a
# download during the tests.
arm64_package_dependencies=(libqt6widgets6 libqt6dbus6 libqt6gui6 qt6-wayland libwayland-client0
  libx11-6 libxcb1 libxcb-keysyms1 libxcb-xtest0 libxcb-xkb1)
variant=apt
architecture=
case "${1:-}" in
  minimal12-arm64)
    release=bookworm name=bookworm-minimal-arm64 packages=("${minimal[@]}") variant=essential
    architecture=arm64
    ;;
  trixie-arm64)
    release=trixie name=trixie-arm64 architecture=arm64
    packages=("${minimal[@]}" "${arm64_package_dependencies[@]}" labwc wtype dbus-daemon)
    ;;
  minimal12) release=bookworm name=bookworm-minimal packages=("${minimal[@]}") variant=essential ;;
  minimalforky) release=forky name=forky-minimal packages=("${minimal[@]}") variant=essential ;;
  plasma6) release=trixie name=trixie-plasma6 packages=("${plasma[@]}" "${common[@]}") ;;
  gnome48) release=trixie name=trixie-gnome48 packages=("${gnome[@]}" "${common[@]}") ;;
  forky)
    # plasma-workspace draws the dialogs of Plasma's portal there; wtype presses keys on the
    # wlroots compositors; AT-SPI's bus and reader read the window on today's Qt as a screen
    # reader does.
    release=forky name=forky
    packages=("${gnome[@]}" "${plasma[@]}" plasma-workspace sway labwc weston wtype
      at-spi2-core python3-pyatspi gir1.2-atspi-2.0 "${common[@]}")
    ;;
  *)
    echo "usage: $0 plasma6|gnome48|forky|minimal12|minimalforky|minimal12-arm64|trixie-arm64" \
      "[CACHE]" >&2
    exit 2
    ;;
esac
shift
cache=${1:-/var/cache/tapmint}
if [[ -n "$architecture" ]]; then
  # qemu-user (qemu-user-static) runs the root's programs, registered with binfmt_misc with the
  # F flag, so that the emulator is found from inside the root too.
  emulator=/proc/sys/fs/binfmt_misc/qemu-aarch64
  if [[ ! -e /proc/sys/fs/binfmt_misc/status ]]; then
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
      { echo "cannot mount binfmt_misc: arm64 programs cannot run here" >&2; exit 1; }
  fi
  [[ -e "$emulator" ]] || update-binfmts --enable qemu-aarch64 >&2 || true
  [[ -e "$emulator" ]] ||
    { echo "qemu-aarch64 is not registered with binfmt_misc (qemu-user-static)" >&2; exit 1; }
fi
root=$cache/$name
stamp=$root/.tapmint-packages
wanted=$(printf '%s\n' "${packages[@]}" | sort -u)
mkdir -p "$cache"
# One build of a root at a time: a second caller waits for the first and then finds it built.
exec 9>"$root.lock"
flock 9
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
  echo "$root"
  exit 0
fi
command -v mmdebstrap >/dev/null || { echo "mmdebstrap is not installed" >&2; exit 1; }
# The same mirror as the machine's own packages, from its apt sources (deb822 or one-line).
mirror=$(
  {
    sed -n 's/^URIs: *\(http[^ ]*\)/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null
    sed -n 's/^deb  *\(\[[^]]*\] *\)\{0,1\}\(http[^ ]*\) .*/\2/p' /etc/apt/sources.list \
      /etc/apt/sources.list.d/*.list 2>/dev/null
  } | grep -v -- '-security' | grep '/debian/\{0,1\}$' | head -n 1 || true
)
if [[ -z "$mirror" ]]; then
  echo "no Debian mirror in the machine's apt sources (/etc/apt/sources.list{,.d})" >&2
  exit 1
fi
# A build that was killed may have left the file systems it mounts inside the root.
findmnt -rn -o TARGET | { grep -F "$root.partial/" || true; } | sort -r |
  xargs -r -n1 umount --lazy
rm -rf "$root.partial"
include=$(IFS=,; echo "${packages[*]}")
# A testing release's Release file may be past its Valid-Until date on a mirror that is a
# snapshot.
arch_options=()
[[ -n "$architecture" ]] && arch_options=(--architectures="$architecture")
mmdebstrap --quiet --variant="$variant" "${arch_options[@]}" --aptopt='Acquire::Check-Valid-Until "false"' \
  --include="$include" "$release" "$root.partial" "$mirror" >&2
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
