#!/usr/bin/env bash
# Makes desktop/linux/font/TapmintSans-Regular.otf, the font that the Linux program carries so
# that its window's Chinese texts are drawn on a system without a CJK font: Noto Sans CJK SC
# (Debian's fonts-noto-cjk, SIL Open Font License 1.1) cut down to the characters of the window's
# texts (the non-ASCII characters of desktop/Unit1.cpp, of desktop/OptionsMenu.*,
# core/OptionTable.cpp for its context menu and questions, of core/KeyVocabulary.h for the mark
# of a refused key, of desktop/linux/OptionsDialogs.cpp for the time box, and of
# desktop/SequenceEditor.* for the sequence editor's dialog and its rows) and printable ASCII, so
# that digits and Latin texts are drawn by the same design. It is renamed "Tapmint Sans", so that
# it never stands in for, or is replaced by, a system's full Noto, and because a changed font may
# not keep the original's reserved name. Needs fonts-noto-cjk and python3-fonttools (whose
# subsetter is pyftsubset); the font and its licence are committed, so the build needs neither.
# Run it again whenever a text of the window changes.
set -euo pipefail
cd "$(dirname "$0")/.."
source_font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
python=/usr/bin/python3  # the interpreter that Debian's python3-fonttools belongs to
out=desktop/linux/font
mkdir -p "$out"

# The font number of the Simplified Chinese face in Debian's collection.
face=$("$python" - "$source_font" <<'PY'
import sys
from fontTools.ttLib import TTCollection
for number, font in enumerate(TTCollection(sys.argv[1], lazy=True)):
    if font["name"].getDebugName(1) == "Noto Sans CJK SC":
        print(number)
        break
else:
    sys.exit("no Noto Sans CJK SC in " + sys.argv[1])
PY
)

# Every character beyond ASCII that the window's design holds, as U+XXXX.
text_characters=$("$python" - desktop/Unit1.cpp desktop/OptionsMenu.h desktop/OptionsMenu.cpp \
  core/OptionTable.cpp core/KeyVocabulary.h desktop/linux/OptionsDialogs.cpp \
  desktop/SequenceEditor.h desktop/SequenceEditor.cpp <<'PY'
import sys
text = "".join(open(name, encoding="utf-8").read() for name in sys.argv[1:])
print(",".join(f"U+{ord(c):04X}" for c in sorted(set(text)) if ord(c) > 0x7E))
PY
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Hinting is kept: the texts are small (11 pixels at 96 dpi), where the hints shape the strokes.
"$python" -m fontTools.subset "$source_font" --font-number="$face" \
  --unicodes="U+0020-007E,$text_characters" \
  --name-IDs='*' --name-languages='*' --notdef-outline \
  --output-file="$work/subset.otf"

"$python" - "$work/subset.otf" "$out/TapmintSans-Regular.otf" <<'PY'
import sys
from fontTools.ttLib import TTFont
# The same font from the same texts: the time stamp is the original's, not today's.
font = TTFont(sys.argv[1], recalcTimestamp=False)
font["head"].modified = font["head"].created
names = font["name"]
family, full, postscript = "Tapmint Sans", "Tapmint Sans Regular", "TapmintSans-Regular"
version = names.getDebugName(5)
# Every record that names the font gets the new name, in every language it was named in; the
# copyright, licence and credits stay.
renamed = {1: family, 3: f"{version};{postscript}", 4: full, 6: postscript, 16: family,
           17: "Regular"}
for record in list(names.names):
    if record.nameID in (16, 17, 18, 21, 22, 25):
        names.removeNames(nameID=record.nameID)
for record in names.names:
    if record.nameID in renamed:
        record.string = renamed[record.nameID]
names.setName("Tapmint Sans: Noto Sans CJK SC cut down to the texts of Tapmint's window", 10,
              3, 1, 0x409)
font["CFF "].cff.fontNames = [postscript]
top = font["CFF "].cff.topDictIndex[0]
for key, value in (("FullName", full), ("FamilyName", family)):
    if hasattr(top, key):
        setattr(top, key, value)
font.save(sys.argv[2])
PY

# The licence beside the font: its copyright line and the licence text from Debian's copyright
# file of fonts-noto-cjk.
{
  echo "Tapmint Sans (TapmintSans-Regular.otf) is a subset of Noto Sans CJK SC from Debian's"
  echo "fonts-noto-cjk package, made by scripts/make-font.sh and renamed."
  echo
  echo "Copyright 2014-2021 Adobe (http://www.adobe.com/), with Reserved Font Name 'Source'."
  echo
  echo "This Font Software is licensed under the SIL Open Font License, Version 1.1."
  echo "This license is copied below, and is also available with a FAQ at:"
  echo "https://openfontlicense.org"
  echo
  # The stand-alone "License: SIL-1.1" paragraph, without its first line, unindented.
  awk '/^$/ { if (inside) exit; blank = 1; next }
       blank && $0 == "License: SIL-1.1" { inside = 1; blank = 0; next }
       { blank = 0 }
       inside { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' \
    /usr/share/doc/fonts-noto-cjk/copyright
} >"$out/OFL.txt"

"$python" - "$out/TapmintSans-Regular.otf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
print(f"{sys.argv[1]}: {font['name'].getDebugName(1)}, "
      f"{len(font.getBestCmap())} characters, {len(font.getGlyphOrder())} glyphs")
PY
ls -l "$out"
