#!/usr/bin/env bash
# Installs, on Debian 12, whatever the machine lacks for the given uses:
#   install-deps.sh run       building and running the Linux program (scripts/run.sh)
#   install-deps.sh package   the above, and making the packages (scripts/package.sh)
#   install-deps.sh test      all of the above, and every build and test (scripts/test.sh); the default
set -euo pipefail

# Building the Linux program, its unit tests and helpers, and the demonstration under Xvfb.
run_packages=(
  cmake ninja-build g++ pkg-config python3
  googletest
  qt6-base-dev libx11-dev libx11-xcb-dev libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xkb-dev
  libxtst-dev libxi-dev
  libwayland-dev libwayland-bin wayland-protocols qt6-wayland
  xvfb xdotool imagemagick
)
# The Windows cross build, whose executables go into the zips.
windows_build_packages=(
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix
)
# Making the packages: build flags and dpkg-shlibdeps, icons from the drawing, the zips, the
# relative library paths of the portable archive.
package_packages=(
  dpkg-dev librsvg2-bin zip patchelf
)
# Every test: the fuzz targets (clang), Windows programs under Wine, reading windows and boxes,
# the package checkers, the Wayland stacks (sway, KDE Plasma 5.27, GNOME 43 and their portals,
# the tool that builds the Debian 13 roots), stress-ng for the runs under load, and for the cost
# benchmark a real window manager and the profiler, and AT-SPI's bus and reader for what assistive
# technology reads of the window.
# Wine links Tahoma to a CJK font of the machine's (scripts/wine-run), for the Windows program's
# texts; the Linux program carries its own glyphs.
test_packages=(
  clang libclang-rt-14-dev
  wine wine64 wine32:i386 fonts-noto-cjk
  xauth xclip x11-utils util-linux
  lintian desktop-file-utils appstream
  dbus-daemon libglib2.0-bin sway wtype
  kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 mmdebstrap
  xdg-desktop-portal-gnome gnome-shell mutter
  stress-ng openbox linux-perf
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
)

packages=()
for use in "${@:-test}"; do
  case "$use" in
    run) packages+=("${run_packages[@]}") ;;
    package) packages+=("${run_packages[@]}" "${windows_build_packages[@]}" "${package_packages[@]}") ;;
    test)
      packages+=("${run_packages[@]}" "${windows_build_packages[@]}" "${package_packages[@]}"
        "${test_packages[@]}")
      ;;
    *)
      echo "usage: $0 [run|package|test]..." >&2
      exit 2
      ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  # 32-bit Wine, for the 32-bit Tapmint.exe, comes from Debian's i386 architecture.
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
    ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
