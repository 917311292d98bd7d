/*
 * Turns UTF-8 bytes into code points: the lead byte sets the sequence length and the first payload
 * bits, each continuation byte adds six more, and the range checks run on the assembled value.
 */
#include "utf8.h"

namespace mirel {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  // With pos below the size the subtraction cannot wrap. A three-byte lead with two bytes left
  // gives 2 <= 2 and stops before byte() would read past the end.
  if (text.size() - pos <= static_cast<std::size_t>(extra)) {  // cut short
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(pos + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return REPLACEMENT_CHARACTER;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // Two-byte overlong forms need no test, as leads C0 and C1 are refused above; E0 80 80 assembles
  // to 0 and is caught here.
  const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return REPLACEMENT_CHARACTER;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_code_point(text, pos));
  return out;
}

}  // namespace mirel
