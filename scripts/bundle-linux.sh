#!/usr/bin/env bash
# Lays out the portable Linux program in FOLDER: the program `tapmint` at the top, with Qt, its
# platform plugins and every library that a minimal desktop may lack beside it, found through
# paths relative to the program, so that the folder runs the same wherever it is unpacked.
#   bundle-linux.sh PROGRAM FOLDER
# scripts/package.sh calls it on the portable build; it needs patchelf and dpkg (to name the
# packages whose licences go along).
#
# FOLDER/
#   tapmint                     the program, RUNPATH $ORIGIN/lib
#   qt.conf                     points Qt at plugins/ alone, never at the system's Qt plugins
#   lib/                        the bundled libraries, each RUNPATH $ORIGIN
#   plugins/<kind>/             the Qt plugins that Tapmint loads, RUNPATH $ORIGIN/../../lib
#   THIRD-PARTY-NOTICES.txt     what is bundled, from which Debian package, under which licence
#   licenses/                   the copyright files of those packages and the licences they name
set -euo pipefail
program=$1
folder=$2
# The program's architecture, read from the program itself, decides where its libraries and Qt's
# plugins are found (the machine's own, or another architecture's installed beside them through
# multiarch), its dynamic loader, and the binutils that strip it.
case "$(readelf --file-header "$program" | sed -n 's/^ *Machine: *//p')" in
  *X86-64*) multiarch=x86_64-linux-gnu loader=ld-linux-x86-64.so.2 ldconfig_tag=x86-64 ;;
  *AArch64*) multiarch=aarch64-linux-gnu loader=ld-linux-aarch64.so.1 ldconfig_tag=AArch64 ;;
  *) echo "$program: an architecture this script does not know" >&2 && exit 1 ;;
esac
strip=strip
[[ "$multiarch" == "$(dpkg-architecture -qDEB_BUILD_MULTIARCH)" ]] || strip=$multiarch-strip
qt_plugins=/usr/lib/$multiarch/qt6/plugins

# The Qt plugins that Tapmint loads: the X11 and Wayland platforms, and on Wayland the xdg-shell
# integration (what every desktop compositor speaks) and the decorations Qt draws where the
# compositor draws none (GNOME). Qt draws those only where its EGL client buffer integration
# loads, although it paints the window itself in shared memory: without that plugin a window on
# GNOME has no title bar, and so no click count to show. Tapmint tells Qt not to ask where the
# compositor draws the frames, so the plugin loads on GNOME alone. Left out on purpose: the GL
# integration of X11 (xcbglintegrations), input contexts, image formats, themes, TLS and the rest,
# which Tapmint never uses.
plugins=(
  platforms/libqxcb.so
  platforms/libqwayland-generic.so
  wayland-shell-integration/libxdg-shell.so
  wayland-decoration-client/libbradient.so
  wayland-graphics-integration-client/libqt-plugin-wayland-egl.so
)

# The libraries taken from the system, by their names: what every Linux desktop has, glibc 2.36
# or later with the C++ runtime of GCC 12 or later (a process holds one C++ runtime, and a
# system library that Qt loads, such as the GL driver on GNOME, may need a newer one than this
# machine's), the X11 client library and XCB's core, the Wayland client library, fontconfig and
# FreeType, the D-Bus library, and zlib, which all of these systems share. The rule: every
# library that the program, its plugins or a bundled library names (DT_NEEDED) is bundled,
# unless it is one of these. What the system's libraries need in turn comes with them and is
# theirs: not taken along, nor counted on (Debian forky's libXdmcp no longer loads libbsd, which
# the bundled libICE needs, so that one is bundled).
# No GL library is taken from the system: Qt's GUI library is linked with glvnd's libEGL, libGLX
# and libOpenGL, which are bundled. They are glvnd's vendor-neutral dispatchers, which load the
# system's driver only once a program makes a GL or EGL call: only Qt's EGL integration on GNOME
# does (above), so a system without any GL library runs Tapmint too.
system_libraries=(
  "$loader" libc.so.6 libm.so.6 libmvec.so.1 libdl.so.2 libpthread.so.0 librt.so.1
  libresolv.so.2 libutil.so.1 libanl.so.1 libstdc++.so.6 libgcc_s.so.1
  libX11.so.6 libxcb.so.1 libwayland-client.so.0 libfontconfig.so.1 libfreetype.so.6
  libdbus-1.so.3 libz.so.1
)
declare -A system=()
for name in "${system_libraries[@]}"; do system[$name]=1; done

# The libraries an ELF file names, by their sonames.
needed() {
  readelf --dynamic "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'
}
# The path of a library of the program's architecture by its soname: from the loader's cache, or
# for another architecture's libraries, which that cache does not list, from its multiarch
# folders.
library_path() {
  local found
  found=$(ldconfig -p | awk -v name="$1" -v tag="$ldconfig_tag" \
    '$1 == name && index($0, "," tag ")") && !found++ { print $NF }')
  if [[ -z "$found" ]]; then
    for folder in "/lib/$multiarch" "/usr/lib/$multiarch"; do
      [[ -e "$folder/$1" ]] && found=$folder/$1 && break
    done
  fi
  echo "$found"
}

rm -rf "$folder"
mkdir -p "$folder/lib" "$folder/licenses"
# Without symbols and the .comment section, as a Debian package's programs are.
"$strip" --strip-unneeded --remove-section=.comment --remove-section=.note -o "$folder/tapmint" \
  "$program"
patchelf --set-rpath '$ORIGIN/lib' "$folder/tapmint"

declare -A bundled=()
bundle_loads_of() {  # an ELF file; copies, in turn, every library it names that is not the system's
  local soname path
  for soname in $(needed "$1"); do
    [[ -n "${system[$soname]:-}" || -n "${bundled[$soname]:-}" ]] && continue
    path=$(library_path "$soname")
    [[ -n "$path" ]] || { echo "$1 needs $soname, which this machine lacks" >&2 && exit 1; }
    bundled[$soname]=$(readlink -f "$path")
    "$strip" --strip-unneeded --remove-section=.comment -o "$folder/lib/$soname" "${bundled[$soname]}"
    chmod 644 "$folder/lib/$soname"
    patchelf --set-rpath '$ORIGIN' "$folder/lib/$soname"
    bundle_loads_of "${bundled[$soname]}"
  done
}
bundle_loads_of "$program"
for plugin in "${plugins[@]}"; do
  mkdir -p "$folder/plugins/$(dirname "$plugin")"
  "$strip" --strip-unneeded --remove-section=.comment -o "$folder/plugins/$plugin" \
    "$qt_plugins/$plugin"
  chmod 644 "$folder/plugins/$plugin"
  patchelf --set-rpath '$ORIGIN/../../lib' "$folder/plugins/$plugin"
  bundle_loads_of "$qt_plugins/$plugin"
done

# Qt reads qt.conf beside the program (found through /proc/self/exe, so also when the program is
# started through a link): the plugins come from this folder alone, never from the system's Qt.
cat >"$folder/qt.conf" <<'CONF'
[Paths]
Prefix = .
Plugins = plugins
CONF

# The licences: for every bundled file the Debian package it came from, that package's
# copyright file, and the full texts of the common licences that the copyright files name.
package_of() {  # a file of an installed package, also where it was found through /lib
  local path=$1 found
  for candidate in "$path" "/usr${path#/usr}" "${path#/usr}"; do
    # "package:arch: path", the architecture kept, since a 32-bit copy may be installed too.
    found=$(dpkg-query --search "$candidate" 2>/dev/null | sed -n '1s/: .*//p') || true
    [[ -n "$found" ]] && echo "$found" && return
  done
  echo "no package holds $path" >&2
  return 1
}
declare -A packages=()
{
  echo "Third-party software in the portable Tapmint"
  echo "============================================"
  echo
  echo "Tapmint itself is under the MIT licence (LICENSE). The files below come from Debian 12's"
  echo "packages, unchanged but for their symbols, which are stripped, and the search path of"
  echo "their libraries, which points into this folder. Each package's copyright file, with the"
  echo "licences it names, is in licenses/. Qt is used under the GNU Lesser General Public"
  echo "License 3 (licenses/LGPL-3, which adds to licenses/GPL-3): Qt's libraries are separate"
  echo "files in lib/, which a user may replace by any build of the same Qt version."
  echo "The sources of every package are at https://sources.debian.org/ under the package's"
  echo "source name and version, given here."
  echo
  echo "The window's font, Tapmint Sans, is built into the program: a subset of Noto Sans CJK SC"
  echo "under the SIL Open Font License 1.1 (licenses/OFL-1.1.txt)."
  echo
  printf '%-40s %s\n' "File" "Debian package (source, version)"
  {
    for soname in "${!bundled[@]}"; do echo "lib/$soname ${bundled[$soname]}"; done
    for plugin in "${plugins[@]}"; do echo "plugins/$plugin $qt_plugins/$plugin"; done
  } | sort | while read -r file path; do
    package=$(package_of "$path")
    source=$(dpkg-query -W -f='${source:Package} ${source:Version}' "$package")
    printf '%-40s %s (%s)\n' "$file" "$package" "$source"
  done
} >"$folder/THIRD-PARTY-NOTICES.txt"
{
  for soname in "${!bundled[@]}"; do package_of "${bundled[$soname]}"; done
  for plugin in "${plugins[@]}"; do package_of "$qt_plugins/$plugin"; done
} | sort -u >"$folder/licenses/.packages"
while read -r package; do
  name=${package%%:*}
  cp "/usr/share/doc/$name/copyright" "$folder/licenses/$name.copyright"
done <"$folder/licenses/.packages"
rm "$folder/licenses/.packages"
for license in $(cat "$folder"/licenses/*.copyright |
  grep -o '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' | sort -u); do
  [[ -f "$license" ]] && cp "$license" "$folder/licenses/$(basename "$license")"
done
# Qt is under the LGPL 3, which is written as additions to the GPL 3: both texts go along even
# where a copyright file names them in other words.
cp /usr/share/common-licenses/LGPL-3 /usr/share/common-licenses/GPL-3 "$folder/licenses/"
cp "$(dirname "$0")/../desktop/linux/font/OFL.txt" "$folder/licenses/OFL-1.1.txt"
chmod 644 "$folder"/licenses/* "$folder/qt.conf" "$folder/THIRD-PARTY-NOTICES.txt"
