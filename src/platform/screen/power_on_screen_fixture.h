// What the screen's reset and the console's reset both promise.
#pragma once

#include <gtest/gtest.h>

#include "platform/screen/screen.h"

// The screen as power-on leaves it: blank in light grey, break checking on,
// and a whole-screen window with the cursor at its top left.
inline void ExpectScreenAtPowerOn() {
  for (int row = 1; row <= ScreenRows; ++row)
    for (int column = 1; column <= ScreenColumns; ++column) {
      ASSERT_EQ(ScreenAt(column, row).Char, ' ') << column << "," << row;
      ASSERT_EQ(ScreenAt(column, row).Attr, 0x07) << column << "," << row;
    }
  EXPECT_EQ(TextAttribute(), 0x07);
  EXPECT_EQ(StartupAttribute(), 0x07);
  EXPECT_TRUE(BreakCheck());
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  PlaceCursor(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
}
