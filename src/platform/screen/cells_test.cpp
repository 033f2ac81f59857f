/*
 * Checks the cell grid through its two writers, the window service and DOS output, which share one
 * cursor and one attribute. Tests set up a window and an attribute, write, then read back cells,
 * row texts and the cursor. Window writes must stay inside the window and scroll it alone, while
 * DOS output runs over all 25 rows. CursorColumn and CursorRow count from the window's corner and
 * ScreenAt from the screen's, so expected places differ by the window's offset. The last tests
 * take the screen out as a snapshot and load it back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/screen/power_on_screen_fixture.h"
#include "platform/screen/screen.h"
#include "platform/screen/screen_fixture.h"

namespace {

using CellsTest = ScreenTest;

// Absolute cursor, read through a whole-screen window without moving it.
struct Place {
  int Column, Row;
  bool operator==(const Place&) const = default;
};
// CursorColumn and CursorRow give absolute places only where the window starts at 1,1, so call
// this under such a window.
Place DosCursor() {
  // The DOS path shares the cursor; a BEL moves nothing and shows nothing.
  ScreenDosOutput('\a');
  return Place{CursorColumn(), CursorRow()};
}

// Attribute, window, cursor, cells and break check are all moved off their power-on values first,
// so that one the reset forgot would show.
TEST_F(CellsTest, ResetGivesPowerOnState) {
  SetTextAttribute(0x4E);
  ScreenWindow(5, 5, 20, 10);
  ScreenWrite("dirty");
  SetBreakCheck(false);
  ResetScreen();
  ExpectScreenAtPowerOn();
}

TEST_F(CellsTest, TextWindowScrollsAboveTheStatusRow) {
  SetTextAttribute(0x1F);
  ScreenWindow(1, 25, 80, 25);
  ScreenClearWindow();
  ScreenWrite("STATUS");
  SetTextAttribute(0x07);
  ScreenWindow(1, 1, 80, 24);
  for (int i = 1; i <= 30; ++i) {
    // The attribute changes just before the last scroll, so the row it frees differs from every
    // row above that was written in 0x07.
    if (i == 30) SetTextAttribute(0x2A);
    // Adding 100 and cutting the first digit gives two digits: 108 becomes "08".
    ScreenWriteLn("line " + std::to_string(100 + i).substr(1));
  }
  EXPECT_EQ(TrimmedRow(1), "line 08");
  EXPECT_EQ(TrimmedRow(23), "line 30");
  EXPECT_EQ(TrimmedRow(24), "");
  // The freed row takes the attribute in force when it scrolled in.
  EXPECT_EQ(ScreenAt(1, 24).Attr, 0x2A);
  EXPECT_EQ(ScreenAt(80, 24).Attr, 0x2A);
  EXPECT_EQ(ScreenAt(1, 22).Attr, 0x07);
  EXPECT_EQ(TrimmedRow(25), "STATUS");
  EXPECT_EQ(ScreenAt(1, 25).Attr, 0x1F);
  EXPECT_EQ(ScreenAt(80, 25).Attr, 0x1F);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(CellsTest, WindowLineEndAndWrapStayInsideTheWindow) {
  // The 2000th dot wraps at the last cell and scrolls, so rows 1 to 24 hold dots and row 25 is
  // blank.
  Dos(std::string(80 * 25, '.'));  // a frame of dots to see what is touched
  ScreenWindow(11, 3, 20, 4);
  ScreenWrite("ABCDEFGHIJKL");
  // Columns 10 to 21: the ten of the window and one on each side, which must keep its dot.
  EXPECT_EQ(ScreenRowText(3).substr(9, 12), ".ABCDEFGHIJ.");
  EXPECT_EQ(ScreenRowText(4).substr(9, 12), ".KL.........");
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 2);
  // On the window's last row the line end scrolls only the window.
  ScreenLineEnd();
  EXPECT_EQ(ScreenRowText(3).substr(9, 12), ".KL.........");
  EXPECT_EQ(ScreenRowText(4).substr(9, 12), ".          .");
  EXPECT_EQ(ScreenRowText(2), std::string(80, '.'));
  EXPECT_EQ(ScreenRowText(5), std::string(80, '.'));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 2);
}

TEST_F(CellsTest, WindowWriteHandlesControlCharacters) {
  ScreenWindow(11, 3, 30, 6);
  // After ABC the BS steps back onto C and x replaces it; CR returns to column 11, where Y
  // replaces A. LF goes down in column 12, so Z stands under B.
  ScreenWrite("ABC\bx\a\rY\nZ");
  // BS moves back without erasing, BEL changes nothing, CR goes to the
  // window's left edge, LF keeps the column.
  EXPECT_EQ(ScreenRowText(3).substr(10, 4), "YBx ");
  EXPECT_EQ(ScreenRowText(4).substr(10, 3), " Z ");
  ScreenWindow(11, 3, 30, 6);
  ScreenWrite("\b\bq");
  EXPECT_EQ(ScreenAt(11, 3).Char, 'q');  // not past the left edge
}

TEST_F(CellsTest, ClearWindowFillsOnlyTheWindowInTheCurrentAttribute) {
  Dos(std::string(80 * 25, '#'));
  ScreenWindow(3, 2, 5, 3);
  SetTextAttribute(0x1E);
  // Moves the cursor off the window's corner, so that the clear has to bring it back.
  PlaceCursor(2, 2);
  ScreenClearWindow();
  // Looks at the window and a border one cell wide around it.
  for (int row = 1; row <= 4; ++row)
    for (int column = 2; column <= 6; ++column) {
      bool inside = column >= 3 && column <= 5 && row >= 2 && row <= 3;
      EXPECT_EQ(ScreenAt(column, row).Char, inside ? ' ' : '#') << column << "," << row;
      EXPECT_EQ(ScreenAt(column, row).Attr, inside ? 0x1E : 0x07) << column << "," << row;
    }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

// The window from 10,5 to 30,15 is 21 columns by 11 rows, so 21,11 is the last place taken and 22
// or 12 the first refused.
TEST_F(CellsTest, PlaceCursorRefusesPlacesOutsideTheWindow) {
  struct Case {
    const char* Name;
    int Column, Row;
    bool Taken;
  };
  const Case cases[] = {
      {"top left", 1, 1, true},         {"bottom right", 21, 11, true},
      {"column zero", 0, 5, false},     {"row zero", 5, 0, false},
      {"past the right", 22, 5, false}, {"below the bottom", 5, 12, false},
      {"negative", -1, -1, false},
  };
  for (const Case& c : cases) {
    ScreenWindow(10, 5, 30, 15);
    // A known place to start from: a refused move must leave the cursor here, neither clamped nor
    // homed.
    PlaceCursor(4, 3);
    PlaceCursor(c.Column, c.Row);
    int column = c.Taken ? c.Column : 4;
    int row = c.Taken ? c.Row : 3;
    EXPECT_EQ(CursorColumn(), column) << c.Name;
    EXPECT_EQ(CursorRow(), row) << c.Name;
    // Relative to the window: the cursor is at the absolute place.
    ScreenDosOutput('@');
    EXPECT_EQ(ScreenAt(9 + column, 4 + row).Char, '@') << c.Name;
  }
}

TEST_F(CellsTest, InvalidWindowIsRefused) {
  struct Case {
    const char* Name;
    int Left, Top, Right, Bottom;
  };
  const Case cases[] = {
      {"left after right", 30, 5, 29, 10}, {"top after bottom", 1, 10, 80, 9},
      {"column 0", 0, 1, 80, 25},          {"row 0", 1, 0, 80, 25},
      {"column 81", 1, 1, 81, 25},         {"row 26", 1, 1, 80, 26},
  };
  for (const Case& c : cases) {
    ScreenWindow(10, 5, 30, 15);
    PlaceCursor(3, 4);
    ScreenWindow(c.Left, c.Top, c.Right, c.Bottom);
    // A window that was taken would have put the cursor at its corner, 1,1.
    EXPECT_EQ(CursorColumn(), 3) << c.Name;
    EXPECT_EQ(CursorRow(), 4) << c.Name;
    PlaceCursor(21, 11);  // still the old window's bottom right
    EXPECT_EQ(CursorColumn(), 21) << c.Name;
  }
}

TEST_F(CellsTest, ColourSettersKeepWhatTheyDoNotSet) {
  struct Case {
    const char* Name;
    uint8_t Start;
    void (*Change)();
    uint8_t Expected;
  };
  // With 0x17, colour 4 keeps the background 0x10 and gives 0x14. Colour 2 on 0x9E gives 0x12: it
  // carries no blink bit, so blinking ends.
  const Case cases[] = {
      {"foreground keeps background", 0x17, [] { SetTextColour(4); }, 0x14},
      {"foreground with blink", 0x17, [] { SetTextColour(14 | BlinkBit); }, 0x9E},
      {"foreground clears blink", 0x9E, [] { SetTextColour(2); }, 0x12},
      {"background keeps foreground and blink", 0x8E, [] { SetBackground(3); }, 0xBE},
      {"background to black", 0x1F, [] { SetBackground(0); }, 0x0F},
      {"high intensity", 0x41, [] { SetHighIntensity(); }, 0x49},
  };
  for (const Case& c : cases) {
    SetTextAttribute(c.Start);
    c.Change();
    EXPECT_EQ(TextAttribute(), c.Expected) << c.Name;
  }
}

TEST_F(CellsTest, DosOutputScrollsTheWholeScreenWhateverTheWindow) {
  Dos("top row");
  ScreenWindow(1, 1, 80, 24);
  // The LF comes on row 25, outside the window. The whole screen scrolls, row 25 with it, and
  // "bottom" moves to row 24.
  Dos("\x1b[25;1Hbottom\n");
  EXPECT_EQ(TrimmedRow(24), "bottom");
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ(TrimmedRow(1), "");
  EXPECT_EQ((DosCursor()), (Place{7, 25}));  // LF keeps the column
}

TEST_F(CellsTest, DosOutputWrapsAndHandlesControls) {
  // The 79 dashes leave the cursor on column 80; A fills it and wraps at once, so B starts row 2.
  Dos(std::string(79, '-') + "AB");
  EXPECT_EQ(ScreenAt(80, 1).Char, 'A');
  EXPECT_EQ(ScreenAt(1, 2).Char, 'B');
  Dos("\r\b\bC");  // BS stops at column 1
  EXPECT_EQ(ScreenAt(1, 2).Char, 'C');
  // The two BS step back from column 5 to 3 and erase nothing.
  Dos("xyz\b\b\a");
  EXPECT_EQ(TrimmedRow(2), "Cxyz");
  EXPECT_EQ((DosCursor()), (Place{3, 2}));
  // From column 3 the tab writes blanks over y and z up to column 8.
  Dos("\t!");  // a tab goes to the next multiple of eight
  EXPECT_EQ(ScreenAt(9, 2).Char, '!');
  EXPECT_EQ(TrimmedRow(2), "Cx      !");
  // Control bytes without a meaning of their own are cells like any other.
  Dos("\r\n\x01\x0c\x1f\x7f");
  EXPECT_EQ(ScreenRowText(3).substr(0, 4), "\x01\x0c\x1f\x7f");
}

TEST_F(CellsTest, WritingTheLastCellOfRow25Scrolls) {
  Dos("first");
  Dos("\x1b[25;80HZ");
  // Z was put on row 25; filling that last cell wrapped and scrolled, which carried it up to row
  // 24.
  EXPECT_EQ(ScreenAt(80, 24).Char, 'Z');
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ((DosCursor()), (Place{1, 25}));
}

TEST_F(CellsTest, DoorLineEndOnRow24KeepsTheStatusRow) {
  // What the door's local copy does with LF on the last text row: a window
  // line end, back to row 23, then the LF through DOS.
  ScreenWindow(1, 25, 80, 25);
  ScreenWrite("status");
  ScreenWindow(1, 1, 80, 24);
  ScreenWriteLn("one");
  PlaceCursor(1, 24);
  Dos("two\r");
  // The cursor is on the window's last row, so this scrolls rows 1 to 24: "two" goes up to row 23,
  // "one" leaves the screen and the status row stays.
  ScreenLineEnd();
  // From row 23 the LF through DOS just steps down to row 24. Sent from row 24 it would go to row
  // 25, and "three" would overwrite the status.
  PlaceCursor(1, 23);
  Dos("\nthree");
  EXPECT_EQ(TrimmedRow(1), "");
  EXPECT_EQ(TrimmedRow(23), "two");
  EXPECT_EQ(TrimmedRow(24), "three");
  EXPECT_EQ(TrimmedRow(25), "status");
  EXPECT_EQ(CursorRow(), 24);
}

TEST_F(CellsTest, DosOutputWritesInTheCurrentAttribute) {
  // Colour 12 with blink is 0x8C, and background 1 adds 0x10: 0x9C.
  SetTextColour(12 | BlinkBit);
  SetBackground(1);
  Dos("a");
  SetTextAttribute(0x70);
  Dos("b");
  EXPECT_EQ(ScreenAt(1, 1).Attr, 0x9C);
  EXPECT_EQ(ScreenAt(2, 1).Attr, 0x70);
}

// A snapshot taken in elsewhere is the same screen: cells, cursor, window.
TEST_F(CellsTest, ASnapshotLoadedIsTheScreenItWasTakenFrom) {
  ScreenWindow(1, 25, 80, 25);
  SetTextAttribute(0x1E);
  ScreenWrite(PString("User: JANE ROE"));
  ScreenWindow(1, 1, 80, 24);
  SetTextAttribute(0x0C);
  ScreenWrite(PString("Enter Answer"));
  const std::string snapshot = ScreenSnapshot();
  ASSERT_EQ(snapshot.size(), ScreenSnapshotBytes);
  const int x = ScreenCursorX(), y = ScreenCursorY();

  ResetScreen();
  // Taken after the reset, which raises the serial itself, so the rise checked below comes from
  // the load.
  uint64_t serial = ScreenChangeSerial();
  ASSERT_TRUE(LoadScreenSnapshot(snapshot));
  EXPECT_GT(ScreenChangeSerial(), serial) << "a renderer must see it as new";
  EXPECT_EQ(ScreenRowText(25).substr(0, 14), "User: JANE ROE");
  EXPECT_EQ(ScreenAt(1, 25).Attr, 0x1E);
  EXPECT_EQ(ScreenRowText(1).substr(0, 12), "Enter Answer");
  EXPECT_EQ(ScreenAt(1, 1).Attr, 0x0C);
  EXPECT_EQ(ScreenCursorX(), x);
  EXPECT_EQ(ScreenCursorY(), y);
  // A window of the whole screen would give 25, so this shows that the window was loaded too.
  EXPECT_EQ(ScreenWindowBottom(), 24);
  EXPECT_EQ(ScreenSnapshot(), snapshot);
}

TEST_F(CellsTest, WhatIsNoSnapshotChangesNothing) {
  // Taken before "kept" is written, so that a load which went through, even in part, would change
  // the screen and be noticed.
  std::string good = ScreenSnapshot();
  ScreenWrite(PString("kept"));
  const std::string before = ScreenSnapshot();
  struct Bad {
    const char* What;
    std::size_t At;
    uint8_t Byte;
  };
  // Each case spoils one byte of a good snapshot: offsets 0 and 1 are the cursor's column and row,
  // 4 and 5 the window's right and bottom.
  for (Bad bad :
       {Bad{"cursor column 0", 0, 0}, Bad{"cursor column 81", 0, 81}, Bad{"cursor row 26", 1, 26},
        Bad{"window right of 80", 4, 81}, Bad{"window bottom above its top", 5, 0}}) {
    std::string snapshot = good;
    snapshot[bad.At] = static_cast<char>(bad.Byte);
    EXPECT_FALSE(LoadScreenSnapshot(snapshot)) << bad.What;
    EXPECT_EQ(ScreenSnapshot(), before) << bad.What;
  }
  // One byte short and one byte long: the size must match exactly.
  EXPECT_FALSE(LoadScreenSnapshot(good.substr(1)));
  EXPECT_FALSE(LoadScreenSnapshot(good + "x"));
  EXPECT_EQ(ScreenSnapshot(), before);
}

}  // namespace
