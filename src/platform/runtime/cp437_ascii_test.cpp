#include "platform/runtime/cp437_ascii.h"

#include <gtest/gtest.h>

#include "platform/runtime/cp437.h"

namespace {

TEST(Cp437AsciiTest, EveryByteIsOnePrintableCharacter) {
  for (int b = 0; b < 256; ++b) {
    char c = Cp437Ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << b;
    // 7Fh is left out, since it does not stand for itself: the house is shown as '^'.
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(c, b) << "byte " << b;
    }
  }
}

// Checked against the Unicode glyph of each byte, so that a row shifted by
// one in the table shows up.
TEST(Cp437AsciiTest, BoxLinesAndBlocksFollowTheirGlyphs) {
  for (int b = 0; b < 256; ++b) {
    char32_t glyph = Cp437Glyph(static_cast<uint8_t>(b));
    char c = Cp437Ascii(static_cast<uint8_t>(b));
    // The straight lines come first because 2500h-257Fh contains them too. BAh, for example, has
    // glyph 2551h and must give '|', not the '+' of corners and junctions. The last branch allows
    // '+' for just three other glyphs.
    if (glyph == 0x2500 || glyph == 0x2550)
      EXPECT_EQ(c, '-') << "byte " << b;
    else if (glyph == 0x2502 || glyph == 0x2551)
      EXPECT_EQ(c, '|') << "byte " << b;
    else if (glyph >= 0x2500 && glyph <= 0x257F)
      EXPECT_EQ(c, '+') << "byte " << b;
    else if ((glyph >= 0x2580 && glyph <= 0x2593) || glyph == 0x25A0)
      EXPECT_EQ(c, '#') << "byte " << b;
    else
      EXPECT_TRUE(c != '+' || glyph == '+' || glyph == 0x00B1 || glyph == 0x2640)
          << "byte " << b << " is not a box line";
  }
}

TEST(Cp437AsciiTest, LettersAndSignsHaveLookAlikes) {
  struct Row {
    const char* Name;
    uint8_t Byte;
    char Ascii;
  };
  // The glyph comparison would miss a shift among the letters, so these rows pin them: 80h and 8Fh
  // are the two ends of one table row, 90h the start of the next.
  const Row rows[] = {
      {"C cedilla", 0x80, 'C'}, {"u umlaut", 0x81, 'u'},    {"e acute", 0x82, 'e'},
      {"A ring", 0x8F, 'A'},    {"E acute", 0x90, 'E'},     {"O umlaut", 0x99, 'O'},
      {"pound", 0x9C, 'L'},     {"n tilde", 0xA4, 'n'},     {"inverted ?", 0xA8, '?'},
      {"guillemet", 0xAE, '<'}, {"sharp s", 0xE1, 'B'},     {"pi", 0xE3, 'p'},
      {"mu", 0xE6, 'u'},        {"plus-minus", 0xF1, '+'},  {"degree", 0xF8, 'o'},
      {"squared", 0xFD, '2'},   {"no-break", 0xFF, ' '},    {"NUL", 0x00, ' '},
      {"smiley", 0x01, 'o'},    {"right arrow", 0x1A, '>'}, {"up arrow", 0x18, '^'},
      {"house", 0x7F, '^'},
  };
  for (const Row& r : rows) EXPECT_EQ(Cp437Ascii(r.Byte), r.Ascii) << r.Name;
}

}  // namespace
