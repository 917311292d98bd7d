// The game family's one UTF-8 decoder. Malformed input never stops it: a byte
// that does not start a valid sequence (stray continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short) decodes as U+FFFD and the decoder
// moves on by that one byte, so the next character is read as it stands.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace mirel {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the character that starts at `pos` and moves `pos` past it.
// `pos` must be below text.size().
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Every character of `text`, malformed bytes as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);

}  // namespace mirel
