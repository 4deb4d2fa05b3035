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
  qt6-base-dev libx11-dev libx11-xcb-dev libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-xkb-dev libxcb-xinput-dev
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
# The arm64 packages (Raspberry Pi OS, arm64 laptops) and the arm64 build of the tests: Debian's
# cross compiler and the arm64 builds of what the Linux program links, from Debian's arm64
# architecture beside the machine's own (multiarch); Qt's tools (moc, rcc) stay the machine's.
arm64_build_packages=(
  crossbuild-essential-arm64
  qt6-base-dev:arm64 qt6-wayland:arm64 libx11-dev:arm64 libx11-xcb-dev:arm64 libxcb1-dev:arm64
  libxcb-xtest0-dev:arm64 libxcb-keysyms1-dev:arm64 libxcb-xkb-dev:arm64 libxcb-xinput-dev:arm64 libxtst-dev:arm64
  libxi-dev:arm64 libwayland-dev:arm64
)
# Every test: the fuzz targets (clang), Windows programs under Wine, reading windows and boxes,
# the package checkers, the Wayland stacks (sway, KDE Plasma 5.27, GNOME 43 and their portals,
# the tool that builds the Debian 13 roots), stress-ng for the runs under load, and for the cost
# benchmark a real window manager and the profiler, and AT-SPI's bus and reader for what assistive
# technology reads of the window; qemu-user and binfmt_misc run the arm64 programs here.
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
  qemu-user-static binfmt-support arch-test
)

packages=()
for use in "${@:-test}"; do
  case "$use" in
    run) packages+=("${run_packages[@]}") ;;
    package)
      packages+=("${run_packages[@]}" "${windows_build_packages[@]}" "${package_packages[@]}"
        "${arm64_build_packages[@]}")
      ;;
    test)
      packages+=("${run_packages[@]}" "${windows_build_packages[@]}" "${package_packages[@]}"
        "${arm64_build_packages[@]}" "${test_packages[@]}")
      ;;
    *)
      echo "usage: $0 [run|package|test]..." >&2
      exit 2
      ;;
  esac
done

# A name without an architecture means the machine's own (or an architecture-independent
# package): with arm64 and i386 added, dpkg also knows the other architectures' copies.
native=$(dpkg --print-architecture)
missing=()
for package in "${packages[@]}"; do
  arches="$native|all"
  [[ "$package" == *:* ]] && arches=${package##*:}
  dpkg-query -W -f='${Architecture} ${Status}\n' "$package" 2>/dev/null |
    grep -Eqx "($arches) install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  # 32-bit Wine, for the 32-bit Tapmint.exe, comes from Debian's i386 architecture, and the
  # libraries of the arm64 build from its arm64 architecture.
  for arch in i386 arm64; do
    if printf '%s\n' "${missing[@]}" | grep -q ":$arch\$" &&
      ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      "${sudo_cmd[@]}" dpkg --add-architecture "$arch"
    fi
  done
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
