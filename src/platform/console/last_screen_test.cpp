/*
 * Draws small screens and compares the exact text, colour codes included, that LastScreenText
 * makes of them. The console is reset before each table row, so that one drawing does not build on
 * another.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.h"
#include "platform/console/console_fixture.h"
#include "platform/console/console_internal.h"

namespace {

using LastScreenTest = ConsoleTest;

TEST_F(LastScreenTest, RowsUpToTheLastUsedOneWithTheirColours) {
  struct Case {
    const char* Name;
    void (*Draw)();
    bool SixteenColours;
    const char* Expected;
  };
  const Case cases[] = {
      {"blank screen: the cursor's row", [] {}, true, "\x1b[0m\r\n"},
      {"blank rows down to the cursor", [] { Dos("\x1b[3;1H"); }, true,
       "\x1b[0m\r\n\x1b[0m\r\n\x1b[0m\r\n"},
      {"rows below the cursor that hold text",
       [] {
         Dos("hi\x1b[3;1H");
         // Attribute 1E is bright 6 on 1 in PC order, which ANSI numbers 3 and 4: hence 93 and 44.
         SetTextAttribute(0x1E);
         // With the cursor back on row 1, only the text can keep row 3 in the output.
         Dos("x\x1b[1;1H");
       },
       true, "\x1b[0;37;40mhi\x1b[0m\r\n\x1b[0m\r\n\x1b[0;93;44mx\x1b[0m\r\n"},
      {"bright as bold without sixteen colours",
       [] {
         SetTextAttribute(0x1E);
         Dos("x");
       },
       false, "\x1b[0;1;33;44mx\x1b[0m\r\n"},
      {"blink",
       [] {
         SetTextAttribute(0x8C);
         Dos("!");
       },
       true, "\x1b[0;5;91;40m!\x1b[0m\r\n"},
      {"trailing blanks go, coloured blanks stay",
       [] {
         Dos("a");
         // The blue background keeps this space; the three plain ones after it are trimmed.
         SetTextAttribute(0x17);
         Dos(" ");
         SetTextAttribute(0x07);
         Dos("   ");
       },
       true, "\x1b[0;37;40ma\x1b[0;37;44m \x1b[0m\r\n"},
      {"glyphs as UTF-8", [] { Dos("\x01\xC9\xCD"); }, true,
       "\x1b[0;37;40m\u263a\u2554\u2550\x1b[0m\r\n"},
  };
  for (const Case& c : cases) {
    ResetConsole();
    c.Draw();
    EXPECT_EQ(console_detail::LastScreenText(c.SixteenColours), c.Expected) << c.Name;
  }
}

}  // namespace
