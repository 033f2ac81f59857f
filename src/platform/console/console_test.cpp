#include "platform/console/console.h"

#include <gtest/gtest.h>

#include "platform/console/console_fixture.h"

namespace {

using ConsoleResetTest = ConsoleTest;

// The console's reset takes what it stands on to power-on too: the screen
// beneath it, the keyboard and the renderer.
TEST_F(ConsoleResetTest, ResetGivesPowerOnState) {
  SetTextAttribute(0x4E);
  ConsoleWindow(5, 5, 20, 10);
  ConsoleWrite("dirty");
  SetBreakCheck(false);
  PushKeys("k");
  ResetConsole();
  for (int row = 1; row <= ScreenRows; ++row)
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(ScreenAt(column, row).Char, ' ') << column << "," << row;
      ASSERT_EQ(ScreenAt(column, row).Attr, 0x07) << column << "," << row;
    }
  EXPECT_EQ(TextAttribute(), 0x07);
  EXPECT_EQ(StartupAttribute(), 0x07);
  EXPECT_TRUE(BreakCheck());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ActiveRenderer(), ConsoleRenderer::Headless);
  // Whole-screen window with the cursor at its top left.
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  PlaceCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
}

}  // namespace
