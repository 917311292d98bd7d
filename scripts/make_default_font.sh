#!/usr/bin/env bash
# Builds the compiled-in default font: a subset of Noto Sans CJK KR Bold that
# holds printable ASCII, the middle dot and every non-ASCII character used in
# the game's sources (which is where all of its Korean texts live), plus the
# fixed texts listed below. The result is written to
# mirel/series_reasoning/assets/fonts/default_ui_font.ttf together with the
# font's licence. Run it again whenever a text with new characters is added.
#
# Idempotent: the output files are replaced only when their content changes,
# so an unchanged run does not trigger a rebuild.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FONT_DIR="$ROOT/mirel/series_reasoning/assets/fonts"
OUTPUT="$FONT_DIR/default_ui_font.ttf"
LICENSE_OUTPUT="$FONT_DIR/LICENSE-NotoSansCJK.txt"
SOURCE_FONT=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
SOURCE_FACE=1  # face 1 of the collection is "Noto Sans CJK KR"
SOURCE_COPYRIGHT=/usr/share/doc/fonts-noto-cjk/copyright
PYTHON=/usr/bin/python3

# Installs fonts-noto-cjk and python3-fonttools when missing (no-op otherwise).
# shellcheck source=deps.sh
source "$ROOT/scripts/deps.sh"
install_packages fonts-noto-cjk python3-fonttools

# Texts shown by the browser page and the console that may not (yet) appear
# in the C++ sources; they are added to the character set explicitly.
FIXED_TEXTS=(
  "이번 단계 점수" "전체 점수" "현재 플랫폼: "
  "단계를 마쳤습니다" "마지막 단계를 마쳤습니다" "모든 단계를 마쳤습니다" "게임 안내"
  "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다."
  "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다."
  "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다."
  "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다."
  "다음 단계" "마무리 보기" "메인으로"
  "·…–—‘’“”×"
)

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The character set: printable ASCII, U+00B7 and the fixed texts, then every
# non-ASCII character of the sources, one sorted, de-duplicated line.
printf '%s\n' "${FIXED_TEXTS[@]}" >"$WORK/fixed.txt"
find "$ROOT/mirel" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z >"$WORK/sources"
"$PYTHON" - "$WORK/fixed.txt" "$WORK/sources" "$WORK/chars.txt" <<'PY'
import sys

fixed, sources, out = sys.argv[1:4]
chars = {chr(c) for c in range(0x20, 0x7F)} | {"\u00b7"}
chars |= set(open(fixed, encoding="utf-8").read())
for name in open(sources, "rb").read().split(b"\0"):
    if name:
        text = open(name, encoding="utf-8", errors="ignore").read()
        chars |= {c for c in text if ord(c) > 0x7F}
chars = {c for c in chars if c.isprintable() or c == " "}
with open(out, "w", encoding="utf-8") as f:
    f.write("".join(sorted(chars)))
PY

# Subsetting keeps the whole name table, so the copyright notice and licence
# reference stay inside the font file as well. fontTools leaves the head
# timestamps untouched, so equal input gives a byte-identical file.
"$PYTHON" -m fontTools.subset "$SOURCE_FONT" \
  --font-number="$SOURCE_FACE" \
  --text-file="$WORK/chars.txt" \
  --name-IDs='*' \
  --layout-features='*' \
  --output-file="$WORK/default_ui_font.ttf"

# The licence: the font's own copyright line, the Debian copyright line and
# the SIL Open Font License text from the package's copyright file.
{
  echo "default_ui_font.ttf in this directory is a subset of the face"
  echo "\"Noto Sans CJK KR Bold\" from NotoSansCJK-Bold.ttc (Debian package"
  echo "fonts-noto-cjk), made by scripts/make_default_font.sh with fontTools."
  echo "It keeps the original family name; only glyphs were removed."
  echo
  "$PYTHON" - "$SOURCE_FONT" "$SOURCE_FACE" <<'PY'
import sys
from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
print("Copyright notice of the font: " + font["name"].getDebugName(0))
PY
  sed -n 's/^Copyright: \(.*Google.*\)$/Copyright (c) \1/p' "$SOURCE_COPYRIGHT"
  echo
  # The "License: SIL-1.1" paragraph, with Debian's copyright-file folding
  # (one leading space, "." for an empty line) undone.
  # (The first "License: SIL-1.1" line only names the licence of a stanza.)
  awk '/^License: SIL-1.1$/ {on = 1; next}
       on && /^ / {sub(/^ /, ""); if ($0 == ".") $0 = ""; print; printed = 1; next}
       on {if (printed) exit; on = 0}' "$SOURCE_COPYRIGHT" | sed 's/[[:space:]]*$//'
} >"$WORK/license.txt"

install_if_changed() {
  if ! cmp -s "$1" "$2"; then
    cp "$1" "$2"
    echo "Updated ${2#"$ROOT"/}"
  else
    echo "Unchanged ${2#"$ROOT"/}"
  fi
}
mkdir -p "$FONT_DIR"
install_if_changed "$WORK/default_ui_font.ttf" "$OUTPUT"
install_if_changed "$WORK/license.txt" "$LICENSE_OUTPUT"
echo "$("$PYTHON" -c 'import sys; print(len(open(sys.argv[1], encoding="utf-8").read()))' "$WORK/chars.txt") characters"
