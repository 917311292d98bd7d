#!/usr/bin/python3
"""Writes a small copy of a TrueType face under another family name and
style, for tests of the system font lookup by family name:

    make_font_fixture.py SOURCE OUTPUT FAMILY KOREAN_FAMILY STYLE

STYLE is "Regular" or "Bold"; the face's own style flags (head.macStyle,
OS/2 fsSelection and weight) are set to match, since the lookup prefers bold
faces by those flags. KOREAN_FAMILY becomes the family name in the Korean
name records, as Windows fonts carry one. Only a few glyphs are kept (Latin
letters and a few syllables), so the file is small.

Needs fontTools (Debian package python3-fonttools); run it with /usr/bin/python3.
"""

import logging
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

KOREAN = 0x0412  # Windows language ID of Korean


def main(source, output, family, korean_family, style):
    bold = style == "Bold"
    # The source's tables for a hinting editor cannot be subset; they are
    # dropped, which is what is wanted.
    logging.getLogger("fontTools.subset").setLevel(logging.ERROR)
    font = TTFont(source)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz 0123456789 가나다모라벨")
    subsetter.subset(font)

    postscript = family.replace(" ", "") + "-" + style
    for record in font["name"].names:
        korean = record.platformID == 3 and record.langID == KOREAN
        if record.nameID in (1, 16):
            record.string = korean_family if korean else family
        elif record.nameID in (2, 17):
            record.string = style
        elif record.nameID == 4:
            record.string = (korean_family if korean else family) + ("" if style == "Regular" else " " + style)
        elif record.nameID == 6:
            record.string = postscript
        elif record.nameID == 3:
            record.string = postscript + ";fixture"

    head = font["head"]
    head.macStyle = (head.macStyle & ~0b11) | (1 if bold else 0)
    os2 = font["OS/2"]
    os2.usWeightClass = 700 if bold else 400
    # fsSelection: bit 0 italic, bit 5 bold, bit 6 regular.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if bold else 0b1000000)
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
