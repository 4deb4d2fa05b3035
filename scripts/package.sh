#!/usr/bin/env bash
# Builds the packages into dist/:
#   tapmint_<version>_amd64.deb                the system package (settings in ~/.config/tapmint)
#   tapmint-<version>-linux-x86_64.tar.gz       the portable Linux program (settings beside it)
#   tapmint_<version>_arm64.deb                the same two for 64-bit ARM (Raspberry Pi OS,
#   tapmint-<version>-linux-aarch64.tar.gz      arm64 laptops), cross-built on this machine
#   Tapmint-<version>-windows-<arch>.zip        one for each Windows preset (x64, x86, ...)
#   SHA256SUMS
# The Linux builds have folders of their own under build/package; the Windows presets build in
# their usual folders, so a build that the test command made is reused.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

root=$PWD
dist=$root/dist
stage=$root/build/package/stage
rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"

# Debian's hardening flags (stack protector, fortified functions, full RELRO, immediate binding),
# as Debian sets them for the architecture being built.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build_flags() {  # Debian architecture, cross compiler or empty
  local flags=(dpkg-buildflags)
  [[ -n "$2" ]] && flags=(env CC="$2" dpkg-architecture -a"$1" -c dpkg-buildflags)
  cflags="$("${flags[@]}" --get CPPFLAGS) $("${flags[@]}" --get CFLAGS)"
  cxxflags="$("${flags[@]}" --get CPPFLAGS) $("${flags[@]}" --get CXXFLAGS)"
  ldflags="$("${flags[@]}" --get LDFLAGS)"
}

linux_build() {  # folder, further cache settings...
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAPMINT_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    "$@" >/dev/null
  # Two jobs, unless CMAKE_BUILD_PARALLEL_LEVEL asks for another number (as it does for the
  # Windows builds below).
  cmake --build "$folder" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-2}" --target tapmint \
    "${extra_targets[@]}"
}

mtime=$(git log -1 --format=%ct 2>/dev/null || date +%s)
# The Debian package and the portable archive of one architecture, from the same sources: only
# the build configuration and the packages' names differ.
linux_packages() {  # Debian architecture, the archive's architecture name, folder suffix, cache settings...
  local arch=$1 machine=$2 suffix=$3
  shift 3
  # The system package.
  echo "=== Debian package ($arch)"
  extra_targets=(tapmint_package_files)
  linux_build "build/package/deb$suffix" -DTAPMINT_PACKAGING=ON -DTAPMINT_XDG_CONFIG=ON "$@"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "build/package/deb$suffix/CMakeCache.txt")
  (cd "build/package/deb$suffix" && cpack -G DEB -B "$stage/cpack$suffix" >/dev/null)
  cp "$stage/cpack$suffix/tapmint_${version}_$arch.deb" "$dist/"

  # The portable program: one folder to unpack anywhere.
  echo "=== Portable Linux archive ($machine)"
  extra_targets=()
  linux_build "build/package/portable$suffix" -DTAPMINT_PACKAGING=OFF -DTAPMINT_XDG_CONFIG=OFF "$@"
  portable=tapmint-$version-linux-$machine
  # The program with Qt and the libraries a minimal desktop may lack, found relative to itself.
  scripts/bundle-linux.sh "build/package/portable$suffix/desktop/linux/tapmint" "$stage/$portable"
  cp README.md "$stage/$portable/README.md"
  cp LICENSE "$stage/$portable/LICENSE"
  # The icon that the desktop entry Tapmint writes for itself names.
  cp packaging/linux/org.tapmint.Tapmint.svg "$stage/$portable/"
  # Same bytes from the same commit: fixed owner, order and time.
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
    -cf - "$portable" | gzip -9n >"$dist/$portable.tar.gz"
}

build_flags amd64 ""
linux_packages amd64 x86_64 ""
# 64-bit ARM (Raspberry Pi OS, arm64 laptops): Debian's cross compiler and the arm64 Qt
# installed beside the machine's through multiarch (scripts/install-deps.sh package).
build_flags arm64 aarch64-linux-gnu-gcc
linux_packages arm64 aarch64 -arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/debian-aarch64.cmake"

# One zip for each Windows preset; the architecture is read from the executable itself.
echo "=== Windows zips"
windows_presets=$(cmake --list-presets=configure | sed -n 's/^ *"\(windows[^"]*\)".*/\1/p')
for preset in $windows_presets; do
  folder=$(cmake --preset "$preset" | sed -n 's/^-- Build files have been written to: //p')
  cmake --build --preset "$preset" --target Tapmint
  exe=$folder/desktop/win32/Tapmint.exe
  case "$(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/.*file format //p')" in
    pei-x86-64) arch=x64 ;;
    pei-i386) arch=x86 ;;
    pei-aarch64*) arch=arm64 ;;
    *) echo "$exe: unknown architecture" >&2 && exit 1 ;;
  esac
  name=Tapmint-$version-windows-$arch
  mkdir -p "$stage/$name"
  # Without its symbols, by the strip of the toolchain that built it.
  "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$folder/CMakeCache.txt")" -o "$stage/$name/Tapmint.exe" "$exe"
  cp README.md "$stage/$name/README.md"
  cp LICENSE "$stage/$name/LICENSE.txt"
  cp packaging/windows/THIRD-PARTY-NOTICES.txt "$stage/$name/"
  touch -d "@$mtime" "$stage/$name"/*
  (cd "$stage/$name" && zip -q -X -9 "$dist/$name.zip" Tapmint.exe README.md LICENSE.txt \
    THIRD-PARTY-NOTICES.txt)
done

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "=== dist/"
(cd "$dist" && ls -l --time-style=+ -- * | awk '{print $5, $6}')
