#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(TextHelpers, PadRightIntTextZeroPad2) {
  EXPECT_EQ(PadRight("RIGHT: 0", 35).str(), "RIGHT: 0" + std::string(28, ' '));
  EXPECT_EQ(PadRight(std::string(35, 'x'), 35).size(), 36u);
  EXPECT_EQ(PadRight(std::string(36, 'x'), 35).size(), 36u);
  EXPECT_EQ(PadRight(std::string(40, 'x'), 35).size(), 40u);
  EXPECT_EQ(PadRight("", 0).str(), " ");
  EXPECT_EQ(IntText(0).str(), "0");
  EXPECT_EQ(IntText(-32768).str(), "-32768");
  EXPECT_EQ(IntText(INT32_MIN).str(), "-2147483648");
  EXPECT_EQ(IntText(static_cast<int16_t>(-1)).str(), "-1");
  EXPECT_EQ(ZeroPad2("7").str(), "07");
  EXPECT_EQ(ZeroPad2("").str(), "00");
  EXPECT_EQ(ZeroPad2("12").str(), "12");
  EXPECT_EQ(ZeroPad2("123").str(), "123");
}

struct TrimCase {
  const char* in;
  const char* out;
};

TEST(TrimSpaces, OnlyBlanksAtBothEnds) {
  for (TrimCase c : {TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{" a b ", "a b"},
                     TrimCase{"\ta\t", "\ta\t"}})
    EXPECT_EQ(TrimSpaces(c.in).str(), c.out) << "'" << c.in << "'";
}

TEST(TextToLong, InvalidGivesZero) {
  EXPECT_EQ(TextToLong("2400"), 2400);
  EXPECT_EQ(TextToLong("  -12"), -12);
  EXPECT_EQ(TextToLong("12 "), 0);
  EXPECT_EQ(TextToLong("2147483648"), 0);
  EXPECT_EQ(TextToLong("-2147483648"), INT32_MIN);
  EXPECT_EQ(TextToLong("$FF"), 255);
  EXPECT_EQ(TextToLong(""), 0);
}

}  // namespace
