/*
 * Checks that bytes 80h-FFh survive the trip to a glyph and back, that control glyphs and unmapped
 * characters are refused, and that UTF-8 decoding moves its position correctly.
 */
#include "platform/runtime/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, GlyphsAndTheWayBack) {
  EXPECT_EQ(Cp437Glyph(0xC9), U'╔');
  EXPECT_EQ(Cp437Glyph(0xCD), U'═');
  EXPECT_EQ(Cp437Glyph(0xFE), U'■');
  EXPECT_EQ(Cp437Glyph(0x01), U'☺');
  EXPECT_EQ(Cp437Glyph(0x1B), U'←');
  EXPECT_EQ(Cp437Glyph(0x7F), U'⌂');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  for (int b = 0x80; b <= 0xFF; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437Glyph(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t out;
  EXPECT_FALSE(UnicodeToCp437(U'☺', out)) << "no control bytes from text";
  EXPECT_FALSE(UnicodeToCp437(U'\u2014', out));
  std::string utf8;
  AppendUtf8(utf8, U'é');
  AppendUtf8(utf8, U'╔');
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(utf8, pos), U'é');
  EXPECT_EQ(DecodeUtf8(utf8, pos), U'╔');
  EXPECT_EQ(pos, utf8.size());
  // C3h opens a two-byte sequence that never comes, so one byte is consumed and a decoding loop
  // still moves on.
  std::string bad = "\xC3";
  pos = 0;
  EXPECT_EQ(DecodeUtf8(bad, pos), U'\uFFFD');
  EXPECT_EQ(pos, 1u);
}

}  // namespace
