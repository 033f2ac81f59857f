/*
 * Feeds terminal byte strings to a KeyDecoder and compares the PC key bytes that come out. Most
 * tests are tables of Case rows passed to RunTable, which decodes each row from a fresh state and
 * compares in hex, so that a NUL or control byte is readable in a failure. A row can ask for a
 * pause after its last byte, which settles a held-back ESC or half-read sequence. The last two
 * tests do without tables: one looks at Pending between bytes, the other maps TERM names to
 * dialects.
 */
#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The s suffix keeps the NUL: a plain "\0" would convert to an empty string and lose the prefix.
// Ext(0x48) is the two bytes 00 48.
std::string Ext(uint8_t scan) { return "\0"s + static_cast<char>(scan); }

// Pause makes Decode call Timeout after the input. Nothing leaves the decoder as it stands, so a
// row can show that a lone ESC has produced no key yet.
enum class Then { Nothing, Pause };

// Rows are filled by position, so an rxvt row must spell out Then::Nothing to reach Dialect. Input
// holding a NUL needs the s suffix, or it would end there.
struct Case {
  const char* Name;
  std::string Input;
  std::string Expected;
  Then After = Then::Nothing;
  KeyDialect Dialect = KeyDialect::Xterm;
};

std::string Decode(const Case& c) {
  KeyDecoder decoder(c.Dialect);
  std::string keys;
  for (char b : c.Input) decoder.Feed(static_cast<uint8_t>(b), keys);
  if (c.After == Then::Pause) decoder.Timeout(keys);
  return keys;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  // Exactly enough for two hex digits, the space and the terminating NUL.
  char buffer[4];
  for (char b : bytes) {
    // Without the cast a char such as \x82 could be negative, print as FFFFFF82 and be cut off by
    // the buffer.
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<uint8_t>(b));
    out += buffer;
  }
  return out;
}

void RunTable(const std::vector<Case>& cases) {
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the name tells which
  // one failed.
  for (const Case& c : cases) EXPECT_EQ(Hex(Decode(c)), Hex(c.Expected)) << c.Name;
}

constexpr KeyDialect kRxvt = KeyDialect::Rxvt;

TEST(KeyDecoderTest, Characters) {
  RunTable({
      {"printable ASCII", "aZ~ 1", "aZ~ 1"},
      {"Enter", "\r", "\r"},
      {"line feed", "\n", "\n"},
      {"DEL is backspace", "\x7f", "\b"},
      {"BS is backspace", "\b", "\b"},
      {"Tab", "\t", "\t"},
      {"Ctrl-C", "\x03", "\x03"},
      {"Ctrl-K", "\x0b", "\x0b"},
      {"Ctrl-Z", "\x1a", "\x1a"},
      {"NUL is Ctrl-2", "\0"s, Ext(0x03)},
      {"several keys in one read", "\x1b[A\x1b[Bq", Ext(0x48) + Ext(0x50) + "q"},
  });
}

// ESC [ and ESC O also begin longer sequences, so they become Alt keys only at the pause. The
// digit rows split their literals because a hex escape takes in every hex digit that follows:
// "\x1b1" would be a single escape.
TEST(KeyDecoderTest, EscapeAndAlt) {
  RunTable({
      {"lone ESC waits for the pause", "\x1b", ""},
      {"lone ESC after the pause", "\x1b", "\x1b", Then::Pause},
      {"two ESCs", "\x1b\x1b", "\x1b\x1b", Then::Pause},
      {"ESC then Enter", "\x1b\r", "\x1b\r"},
      {"ESC then a symbol", "\x1b!", "\x1b!"},
      {"Alt+X", "\x1bx", Ext(0x2D)},
      {"Alt+Q upper case", "\x1bQ", Ext(0x10)},
      {"Alt+1",
       "\x1b"
       "1",
       Ext(0x78)},
      {"Alt+0",
       "\x1b"
       "0",
       Ext(0x81)},
      {"ESC [ at the pause is Alt+[", "\x1b[", Ext(0x1A), Then::Pause},
      {"ESC O at the pause is Alt+O", "\x1bO", Ext(0x18), Then::Pause},
  });
}

// The expected codes run in rows of ten for F1-F10: 3B plain, 54 Shift, 5E Ctrl, 68 Alt. ESC [
// 20;2~ is F9 with Shift, so 54 + 8 = 5C. F11 and F12 lie outside those rows, at 85 and 86.
// Modifier 7 is 1 plus Alt 2 plus Ctrl 4, and Alt wins.
TEST(KeyDecoderTest, FunctionKeysXterm) {
  RunTable({
      {"F1 SS3", "\x1bOP", Ext(0x3B)},
      {"F2 SS3", "\x1bOQ", Ext(0x3C)},
      {"F3 SS3", "\x1bOR", Ext(0x3D)},
      {"F4 SS3", "\x1bOS", Ext(0x3E)},
      {"F1 VT220", "\x1b[11~", Ext(0x3B)},
      {"F4 VT220", "\x1b[14~", Ext(0x3E)},
      {"F5", "\x1b[15~", Ext(0x3F)},
      {"F6", "\x1b[17~", Ext(0x40)},
      {"F7", "\x1b[18~", Ext(0x41)},
      {"F8", "\x1b[19~", Ext(0x42)},
      {"F9", "\x1b[20~", Ext(0x43)},
      {"F10", "\x1b[21~", Ext(0x44)},
      {"F11", "\x1b[23~", Ext(0x85)},
      {"F12", "\x1b[24~", Ext(0x86)},
      {"Shift+F1", "\x1b[1;2P", Ext(0x54)},
      {"Shift+F1 old xterm", "\x1bO2P", Ext(0x54)},
      {"Shift+F9", "\x1b[20;2~", Ext(0x5C)},
      {"Shift+F10", "\x1b[21;2~", Ext(0x5D)},
      {"Ctrl+F1", "\x1b[1;5P", Ext(0x5E)},
      {"Ctrl+F10", "\x1b[21;5~", Ext(0x67)},
      {"Alt+F1", "\x1b[1;3P", Ext(0x68)},
      {"Alt+F10", "\x1b[21;3~", Ext(0x71)},
      {"Ctrl+Alt+F1 takes Alt", "\x1b[1;7P", Ext(0x68)},
      {"Ctrl+Shift+F2 takes Ctrl", "\x1b[1;6Q", Ext(0x5F)},
      {"Shift+F11", "\x1b[23;2~", Ext(0x87)},
      {"Ctrl+F12", "\x1b[24;5~", Ext(0x8A)},
      {"F13 is Shift+F1", "\x1b[25~", Ext(0x54)},
      {"F14 is Shift+F2", "\x1b[26~", Ext(0x55)},
      {"F19 is Shift+F7", "\x1b[33~", Ext(0x5A)},
      {"F20 is Shift+F8", "\x1b[34~", Ext(0x5B)},
      {"rxvt's Ctrl final is not xterm's", "\x1b[11^", ""},
  });
}

// The same bytes differ by dialect: ESC [ 23~ is 54 here but 85 in the xterm table. The Linux rows
// use the default dialect, and the unknown one shows that the letter after ESC [[ is swallowed
// while the q after it survives.
TEST(KeyDecoderTest, FunctionKeysRxvtAndLinuxConsole) {
  RunTable({
      {"rxvt F1", "\x1b[11~", Ext(0x3B), Then::Nothing, kRxvt},
      {"rxvt F5", "\x1b[15~", Ext(0x3F), Then::Nothing, kRxvt},
      {"rxvt Shift+F1", "\x1b[23~", Ext(0x54), Then::Nothing, kRxvt},
      {"rxvt Shift+F2", "\x1b[24~", Ext(0x55), Then::Nothing, kRxvt},
      {"rxvt Shift+F3", "\x1b[25~", Ext(0x56), Then::Nothing, kRxvt},
      {"rxvt Shift+F9", "\x1b[33~", Ext(0x5C), Then::Nothing, kRxvt},
      {"rxvt Shift+F10", "\x1b[34~", Ext(0x5D), Then::Nothing, kRxvt},
      {"rxvt Ctrl+F1", "\x1b[11^", Ext(0x5E), Then::Nothing, kRxvt},
      {"rxvt Ctrl+F11", "\x1b[23^", Ext(0x89), Then::Nothing, kRxvt},
      {"rxvt Shift+F11", "\x1b[23$", Ext(0x87), Then::Nothing, kRxvt},
      {"rxvt Ctrl+Shift+F3 takes Ctrl", "\x1b[13@", Ext(0x60), Then::Nothing, kRxvt},
      {"rxvt Shift+Up", "\x1b[a", Ext(0x48), Then::Nothing, kRxvt},
      {"rxvt Ctrl+Up", "\x1bOa", Ext(0x8D), Then::Nothing, kRxvt},
      {"rxvt xterm-style modifiers too", "\x1b[20;2~", Ext(0x5C), Then::Nothing, kRxvt},
      {"Linux F1", "\x1b[[A", Ext(0x3B)},
      {"Linux F2", "\x1b[[B", Ext(0x3C)},
      {"Linux F5", "\x1b[[E", Ext(0x3F)},
      {"Linux unknown", "\x1b[[Zq", "q"},
  });
}

// Shift leaves a cursor key's code unchanged, while Ctrl and Alt have codes of their own: Up is 48
// with or without Shift, but 8D with Ctrl.
TEST(KeyDecoderTest, CursorAndEditingKeys) {
  RunTable({
      {"Up", "\x1b[A", Ext(0x48)},
      {"Down", "\x1b[B", Ext(0x50)},
      {"Right", "\x1b[C", Ext(0x4D)},
      {"Left", "\x1b[D", Ext(0x4B)},
      {"Up SS3", "\x1bOA", Ext(0x48)},
      {"Left SS3", "\x1bOD", Ext(0x4B)},
      {"Ctrl+Up", "\x1b[1;5A", Ext(0x8D)},
      {"Alt+Left", "\x1b[1;3D", Ext(0x9B)},
      {"Shift+Right is Right", "\x1b[1;2C", Ext(0x4D)},
      {"Home CSI H", "\x1b[H", Ext(0x47)},
      {"End CSI F", "\x1b[F", Ext(0x4F)},
      {"Home SS3", "\x1bOH", Ext(0x47)},
      {"End SS3", "\x1bOF", Ext(0x4F)},
      {"Home 1~", "\x1b[1~", Ext(0x47)},
      {"End 4~", "\x1b[4~", Ext(0x4F)},
      {"Home 7~", "\x1b[7~", Ext(0x47)},
      {"End 8~", "\x1b[8~", Ext(0x4F)},
      {"Ctrl+Home", "\x1b[1;5H", Ext(0x77)},
      {"Ins", "\x1b[2~", Ext(0x52)},
      {"Del", "\x1b[3~", Ext(0x53)},
      {"Ctrl+Del", "\x1b[3;5~", Ext(0x93)},
      {"PgUp", "\x1b[5~", Ext(0x49)},
      {"PgDn", "\x1b[6~", Ext(0x51)},
      {"Shift+Tab", "\x1b[Z", Ext(0x0F)},
      {"keypad Enter", "\x1bOM", "\r"},
      {"keypad 7", "\x1bOw", "7"},
  });
}

// C3 A9 carries the bits of E9, e acute, whose code page 437 byte is 82. E0 80 AF would come to
// 2F, a slash, if overlong forms were accepted. A byte that breaks a character off is still read
// for itself, so the A and the ESC sequence come through.
TEST(KeyDecoderTest, Utf8) {
  RunTable({
      {"e acute", "\xc3\xa9", "\x82"},
      {"pound sign", "\xc2\xa3", "\x9c"},
      {"double horizontal", "\xe2\x95\x90", "\xcd"},
      {"no code page 437 byte", "\xe2\x82\xac", ""},
      {"four bytes", "\xf0\x9f\x98\x80", ""},
      {"broken by ASCII",
       "\xc3"
       "A",
       "A"},
      {"stray continuation", "\xa9x", "x"},
      {"overlong", "\xe0\x80\xaf", ""},
      {"surrogate", "\xed\xa0\x80", ""},
      {"cut by the pause", "\xe2\x95", "", Then::Pause},
      {"ESC inside", "\xc3\x1b[A", Ext(0x48)},
  });
}

// The trailing x marks where a sequence ended: stopping early would leak bytes before it, and
// running on would swallow it. A control byte cuts a sequence short but remains a key, as the CR
// row shows.
TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  RunTable({
      {"unknown number", "\x1b[99~x", "x"},
      {"unknown final", "\x1b[5zx", "x"},
      {"focus report", "\x1b[Ix", "x"},
      {"mouse report", "\x1b[<0;10;5Mx", "x"},
      {"sub-parameters", "\x1b[97:65;2ux", "x"},
      {"paste markers around text", "\x1b[200~hi\x1b[201~", "hi"},
      {"unknown SS3", "\x1bOzx", "x"},
      {"too many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11Px", "x"},
      {"cut by a control byte", "\x1b[1\r", "\r"},
      {"half a sequence at the pause", "\x1b[1;", "", Then::Pause},
      {"reply with an intermediate", "\x1b[?1;2$yx", "x"},
  });
}

// Pending must hold from the ESC up to the final byte, and clear on that byte without a Timeout.
TEST(KeyDecoderTest, PendingUntilTheSequenceEnds) {
  KeyDecoder decoder;
  std::string keys;
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed(0x1B, keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('[', keys);
  decoder.Feed('1', keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed('~', keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(keys, Ext(0x47));
}

TEST(KeyDecoderTest, DialectFromTerm) {
  EXPECT_EQ(KeyDialectForTerm("rxvt-unicode-256color"), KeyDialect::Rxvt);
  EXPECT_EQ(KeyDialectForTerm("rxvt"), KeyDialect::Rxvt);
  EXPECT_EQ(KeyDialectForTerm("xterm-256color"), KeyDialect::Xterm);
  EXPECT_EQ(KeyDialectForTerm("linux"), KeyDialect::Xterm);
  // A null name, which getenv returns for an unset TERM, falls back to Xterm.
  EXPECT_EQ(KeyDialectForTerm(nullptr), KeyDialect::Xterm);
}

}  // namespace
