# Writes INPUT as the byte array mirel::default_font_data() into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from the default font file; do not edit.\n#include <cstddef>\n#include <span>\nnamespace mirel {\nnamespace {\nconst unsigned char kDefaultFont[${size}] = {\n${bytes}\n};\n}\nstd::span<const unsigned char> default_font_data() { return {kDefaultFont, sizeof kDefaultFont}; }\n}\n")
