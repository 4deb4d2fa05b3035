#!/usr/bin/env bash
# Builds the packages into dist/:
#   tapmint_<version>_amd64.deb                the system package (settings in ~/.config/tapmint)
#   tapmint-<version>-linux-x86_64.tar.gz       the portable Linux program (settings beside it)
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

# Debian's hardening flags (stack protector, fortified functions, full RELRO, immediate binding).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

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

# The system package.
echo "=== Debian package"
extra_targets=(tapmint_package_files)
linux_build build/package/deb -DTAPMINT_PACKAGING=ON -DTAPMINT_XDG_CONFIG=ON
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' build/package/deb/CMakeCache.txt)
(cd build/package/deb && cpack -G DEB -B "$stage/cpack" >/dev/null)
cp "$stage/cpack/tapmint_${version}_amd64.deb" "$dist/"

# The portable program: one folder to unpack anywhere.
echo "=== Portable Linux archive"
extra_targets=()
linux_build build/package/portable -DTAPMINT_PACKAGING=OFF -DTAPMINT_XDG_CONFIG=OFF
portable=tapmint-$version-linux-x86_64
# The program with Qt and the libraries a minimal desktop may lack, found relative to itself.
scripts/bundle-linux.sh build/package/portable/desktop/linux/tapmint "$stage/$portable"
cp README.md "$stage/$portable/README.md"
cp LICENSE "$stage/$portable/LICENSE"
# The icon that the desktop entry Tapmint writes for itself names.
cp packaging/linux/org.tapmint.Tapmint.svg "$stage/$portable/"
# Same bytes from the same commit: fixed owner, order and time.
mtime=$(git log -1 --format=%ct 2>/dev/null || date +%s)
tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" \
  -cf - "$portable" | gzip -9n >"$dist/$portable.tar.gz"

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
