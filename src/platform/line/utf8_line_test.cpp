/*
 * Checks the translation between a caller who speaks UTF-8 and a door that speaks code page 437,
 * in both directions, with a scripted caller at the far end. The inbound cases are a table: each
 * read is queued by itself and the line drained after it, so a character can be cut at a read
 * boundary. The outbound test sends bytes through the line and compares what reached the caller.
 */
#include "platform/line/utf8_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/line/scripted_line.h"

namespace {

struct Utf8Case {
  const char* name;
  std::vector<std::string> reads;  // UTF-8 from the caller, as it arrives
  std::string door;                // code page 437 for the door
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of its raw
// bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8InTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8InTest, Caller) {
  ScriptedLine caller;
  Utf8Line line(caller);
  std::string door;
  for (const std::string& read : GetParam().reads) {
    caller.QueueBytes(read);
    uint8_t b;
    while (line.Receive(b)) door += static_cast<char>(b);
  }
  EXPECT_EQ(door, GetParam().door);
}

// A sequence that is malformed or has no glyph gives one "?" however many bytes it has, and the
// character after it survives: F0 9F 98 80 61 gives "?a". Literals are split after a hex escape
// where the next letter is itself a hex digit, since "\xc3a" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8InTest,
    ::testing::Values(Utf8Case{"Ascii", {"1q\r\x03"}, "1q\r\x03"},
                      Utf8Case{"Accented", {"\xc3\xa9"}, "\x82"},        // é
                      Utf8Case{"BoxDrawing", {"\xe2\x95\x90"}, "\xcd"},  // ═
                      Utf8Case{"SplitAcrossReads", {"\xe2", "\x95", "\x90"}, "\xcd"},
                      Utf8Case{"NotInTheCodePage", {"\xe2\x82\xac"}, "?"},  // €
                      Utf8Case{"FourBytes",
                               {"\xf0\x9f\x98\x80"
                                "a"},
                               "?a"},  // an emoji
                      Utf8Case{"CutShort",
                               {"\xc3"
                                "a"},
                               "?a"},
                      Utf8Case{"StrayContinuation",
                               {"\x80"
                                "b"},
                               "?b"},
                      Utf8Case{"Overlong", {"\xc0\xaf"}, "?"},
                      Utf8Case{"Surrogate", {"\xed\xa0\x80"}, "?"},
                      Utf8Case{"ControlGlyphsAreNotControls", {"\xe2\x98\xba"}, "?"}),  // ☺
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8OutTest, HighBytesGoAsTheirGlyphsAndTheRestAsItIs) {
  ScriptedLine caller;
  Utf8Line line(caller);
  for (char c : std::string("\x1b[1;33m\xc9\xcd\xbb\r\n\x01\xfe"))
    line.Send(static_cast<uint8_t>(c));
  // C9, CD, BB and FE become three bytes each; the escape sequence, CR LF and 01 pass unchanged.
  EXPECT_EQ(caller.Sent(), "\x1b[1;33m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n\x01\xe2\x96\xa0");
}

}  // namespace
