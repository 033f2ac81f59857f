#include "platform/screen/view.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ViewTest, FollowsTheCursorOnSmallTerminals) {
  struct Row {
    const char* Name;
    int CursorX, CursorY, TerminalColumns, TerminalRows;
    int Left, Top, Columns, Rows;
    bool Pinned;
  };
  const Row rows[] = {
      {"exactly 80 x 25", 80, 25, 80, 25, 1, 1, 80, 25, false},
      {"larger terminal", 40, 12, 132, 50, 1, 1, 80, 25, false},
      {"80 x 24, cursor at the window's foot", 15, 24, 80, 24, 1, 2, 80, 23, true},
      {"80 x 24, cursor near the top", 1, 3, 80, 24, 1, 1, 80, 23, true},
      {"80 x 24, cursor on row 23", 1, 23, 80, 24, 1, 1, 80, 23, true},
      {"80 x 24, cursor on the status row", 1, 25, 80, 24, 1, 2, 80, 23, true},
      {"60 x 20, cursor at column 15", 15, 24, 60, 20, 1, 6, 60, 19, true},
      {"60 x 20, cursor at column 70", 70, 10, 60, 20, 11, 1, 60, 19, true},
      {"60 x 20, cursor at column 80", 80, 12, 60, 20, 21, 1, 60, 19, true},
      {"narrow but tall", 75, 25, 40, 30, 36, 1, 40, 25, false},
      {"two rows", 5, 17, 80, 2, 1, 17, 80, 1, true},
      {"one row: the cursor's", 5, 17, 80, 1, 1, 17, 80, 1, false},
      {"one row, cursor on row 25", 5, 25, 80, 1, 1, 25, 80, 1, false},
      {"no size", 5, 5, 0, 0, 1, 1, 0, 0, false},
  };
  for (const Row& r : rows) {
    ScreenView v = ViewFor(r.CursorX, r.CursorY, r.TerminalColumns, r.TerminalRows);
    EXPECT_EQ(v.Left, r.Left) << r.Name;
    EXPECT_EQ(v.Top, r.Top) << r.Name;
    EXPECT_EQ(v.Columns, r.Columns) << r.Name;
    EXPECT_EQ(v.Rows, r.Rows) << r.Name;
    EXPECT_EQ(v.StatusPinned, r.Pinned) << r.Name;
  }
}

// Over every cursor place and many sizes: the cursor is always shown, the
// status row keeps the last terminal row whenever there are two rows or more,
// and the two mappings agree.
TEST(ViewTest, TheCursorIsAlwaysOnTheTerminal) {
  for (int columns = 1; columns <= 90; columns += 7)
    for (int rows = 1; rows <= 27; ++rows)
      for (int cy = 1; cy <= 25; ++cy)
        for (int cx = 1; cx <= 80; cx += 3) {
          ScreenView v = ViewFor(cx, cy, columns, rows);
          int x = -1, y = -1;
          ASSERT_TRUE(TerminalPlace(v, cx, cy, x, y))
              << columns << "x" << rows << " cursor " << cx << "," << cy;
          ASSERT_LT(x, columns);
          ASSERT_LT(y, rows);
          int column = 0, row = 0;
          ASSERT_TRUE(ScreenCellAt(v, x, y, column, row));
          EXPECT_EQ(column, cx);
          EXPECT_EQ(row, cy);
          if (rows >= 2) {
            ASSERT_TRUE(TerminalPlace(v, cx, 25, x, y));
            EXPECT_EQ(y, std::min(rows, 25) - 1) << columns << "x" << rows;
          }
        }
}

TEST(ViewTest, NothingIsShownOutsideTheView) {
  ScreenView v = ViewFor(15, 24, 60, 20);  // rows 6-24 and the status row
  int column = 0, row = 0, x = 0, y = 0;
  EXPECT_FALSE(ScreenCellAt(v, 60, 0, column, row));
  EXPECT_FALSE(ScreenCellAt(v, 0, 20, column, row));
  EXPECT_TRUE(ScreenCellAt(v, 0, 19, column, row));
  EXPECT_EQ(row, 25);
  EXPECT_FALSE(TerminalPlace(v, 1, 5, x, y));
  EXPECT_FALSE(TerminalPlace(v, 61, 10, x, y));
}

}  // namespace
