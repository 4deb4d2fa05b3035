#!/usr/bin/env bash
# Renders desktop/win32/Tapmint.svg into desktop/win32/Tapmint.ico with every size Windows asks
# for at the usual display scales (16 to 64 pixels) and a 256-pixel image, which Windows expects
# PNG-compressed, for large icon views. Needs rsvg-convert and ImageMagick; the .ico is committed,
# so the build itself needs neither.
set -euo pipefail
cd "$(dirname "$0")/../desktop/win32"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
images=()
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert -w "$size" -h "$size" Tapmint.svg -o "$work/$size.png"
  images+=("$work/$size.png")
done
# ImageMagick stores the 256-pixel image as PNG and the smaller ones as bitmaps.
convert "${images[@]}" Tapmint.ico
identify Tapmint.ico
