// The one UTF-8 decoder: valid text of every sequence length, and every kind
// of malformed input turned into U+FFFD without losing the text after it.
#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirel {
namespace {

struct DecodeCase {
  const char* name;
  // Built from a plain literal, so the text ends at the first zero byte; a case with an embedded
  // NUL would need an explicit length.
  std::string bytes;
  std::vector<char32_t> expected;
};

constexpr char32_t FFFD = REPLACEMENT_CHARACTER;

TEST(Utf8, DecodesValidAndMalformedText) {
  // Malformed input costs one U+FFFD per byte, not per sequence: ED 95 ED 95 9C gives two, then
  // the intact U+D55C. The literal is split after \x80 because a hex escape would take the
  // following b as another digit.
  const DecodeCase cases[] = {
      {"every length", "A\u00b7\ud55c\U0001F600", {0x41, 0xB7, 0xD55C, 0x1F600}},
      {"empty", "", {}},
      {"stray continuation byte",
       "a\x80"
       "b",
       {'a', FFFD, 'b'}},
      {"overlong two-byte form of '/'", "\xC0\xAF!", {FFFD, FFFD, '!'}},
      {"overlong three-byte form", "\xE0\x80\xAF", {FFFD, FFFD, FFFD}},
      {"encoded surrogate", "\xED\xA0\x80x", {FFFD, FFFD, FFFD, 'x'}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {FFFD, FFFD, FFFD, FFFD}},
      {"cut short at the end", "\xED\x95", {FFFD, FFFD}},
      {"cut short before the next character", "\xED\x95\xED\x95\x9C", {FFFD, FFFD, 0xD55C}},
      {"lead byte followed by ASCII", "\xE2(1)", {FFFD, '(', '1', ')'}},
      {"highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
  };
  for (const DecodeCase& c : cases) {
    // A mismatch doesn't stop the loop, so the name tells which rows failed.
    EXPECT_EQ(decode_utf8(c.bytes), c.expected) << c.name;
  }
}

TEST(Utf8, NextCodePointMovesPastWhatItRead) {
  const std::string text =
      "\ud55c\xFF"
      "a";
  // Passed to each call in turn, which moves it from 0 to 3, 4 and 5.
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point(text, pos), char32_t{0xD55C});
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(next_code_point(text, pos), FFFD);
  // The bad byte advances the position by one, leaving the 'a' to be read next.
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(next_code_point(text, pos), char32_t{'a'});
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace mirel
