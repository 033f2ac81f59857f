/*
 * Sends escape sequences through the DOS output path and checks their effect on the attribute, the
 * cursor, the cells and the text shown. The table tests reset the screen for each row, which also
 * puts the parser back to its start, then send the input and read the screen state back. Cursor
 * places are read relative to the text window, so the windows in use here begin at 1,1, where
 * relative and absolute places agree. The last test relies on the parser keeping a half-read
 * sequence from one write to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/screen/screen.h"
#include "platform/screen/screen_fixture.h"

namespace {

using AnsiTest = ScreenTest;

// Start values are picked so that both the change and what must survive it can be seen: 41 on 0x87
// clears the background bits, puts in red (4 in the PC's order) and keeps blink and foreground,
// giving 0xC7.
TEST_F(AnsiTest, GraphicRenditionSetsTheConsoleAttribute) {
  struct Case {
    const char* Name;
    uint8_t Start;
    const char* Input;
    uint8_t Expected;
  };
  // Where an empty parameter stands matters. "1;;5" on 0x4E sets bold, resets to 0x07, then
  // blinks: 0x87; with the middle one skipped it would be 0xCE. In "5;" the empty last one is
  // dropped, or it would reset the blink just set.
  const Case cases[] = {
      {"reset", 0x4E, "\x1b[0m", 0x07},
      {"no parameter is a reset", 0x4E, "\x1b[m", 0x07},
      {"a lone empty parameter is a reset", 0x4E, "\x1b[;m", 0x07},
      {"reset then black background", 0x9E, "\x1b[00;40m", 0x07},
      {"bold sets the intensity bit", 0x47, "\x1b[1m", 0x4F},
      {"blink, empty last parameter left out", 0x0E, "\x1b[5;m", 0x8E},
      {"empty middle parameter is a reset", 0x4E, "\x1b[1;;5m", 0x87},
      {"22 ends bold", 0x8F, "\x1b[22m", 0x87},
      {"25 ends blink", 0x8F, "\x1b[25m", 0x0F},
      {"30 black", 0x0F, "\x1b[30m", 0x08},
      {"31 red", 0x0F, "\x1b[31m", 0x0C},
      {"32 green", 0x0F, "\x1b[32m", 0x0A},
      {"33 brown", 0x0F, "\x1b[33m", 0x0E},
      {"34 blue", 0x0F, "\x1b[34m", 0x09},
      {"35 magenta", 0x0F, "\x1b[35m", 0x0D},
      {"36 cyan", 0x0F, "\x1b[36m", 0x0B},
      {"37 white", 0x08, "\x1b[37m", 0x0F},
      {"40 black background", 0xF7, "\x1b[40m", 0x87},
      {"41 red background", 0x87, "\x1b[41m", 0xC7},
      {"42 green background", 0x87, "\x1b[42m", 0xA7},
      {"43 brown background", 0x87, "\x1b[43m", 0xE7},
      {"44 blue background", 0x87, "\x1b[44m", 0x97},
      {"45 magenta background", 0x87, "\x1b[45m", 0xD7},
      {"46 cyan background", 0x87, "\x1b[46m", 0xB7},
      {"47 white background", 0x87, "\x1b[47m", 0xF7},
      {"the door's blue", 0x07, "\x1b[34;40;1m", 0x09},
      {"the door's yellow", 0x47, "\x1b[33;40;1m", 0x0E},
      {"the door's blink", 0x0C, "\x1b[5;m", 0x8C},
      {"unknown renditions are ignored", 0x1E, "\x1b[4;8m", 0x1E},
      {"a private marker is not ours", 0x07, "\x1b[>1m", 0x07},
  };
  for (const Case& c : cases) {
    ResetScreen();
    SetTextAttribute(c.Start);
    Dos(c.Input);
    EXPECT_EQ(TextAttribute(), c.Expected) << c.Name;
    // The same attribute the window service uses, and nothing was shown.
    EXPECT_EQ(CursorColumn(), 1) << c.Name;
    // The cursor is still at 1,1, so this character lands there and shows that cells are written
    // with the new attribute.
    Dos("x");
    EXPECT_EQ(ScreenAt(1, 1).Attr, c.Expected) << c.Name;
  }
}

// Each case starts from column 20, row 10. Moves are tried up to an edge and past it: 19 to the
// left reaches column 1 exactly, 50 is held there.
TEST_F(AnsiTest, CursorSequencesMoveWithinTheScreen) {
  struct Case {
    const char* Name;
    const char* Input;
    int Column, Row;
  };
  const Case cases[] = {
      {"up", "\x1b[3A", 20, 7},
      {"up by default one", "\x1b[A", 20, 9},
      {"up by zero is one", "\x1b[0A", 20, 9},
      {"up stops at row 1", "\x1b[99A", 20, 1},
      {"down", "\x1b[2B", 20, 12},
      {"down stops at row 25", "\x1b[99B", 20, 25},
      {"right", "\x1b[5C", 25, 10},
      {"right stops at column 80", "\x1b[99C", 80, 10},
      {"left", "\x1b[19D", 1, 10},
      {"left stops at column 1", "\x1b[50D", 1, 10},
      {"position", "\x1b[5;7H", 7, 5},
      {"position with f", "\x1b[6;8f", 8, 6},
      {"position defaults to home", "\x1b[H", 1, 1},
      {"position with the row left out", "\x1b[;7H", 7, 1},
      {"position with the column left out", "\x1b[3H", 1, 3},
      {"position clamped", "\x1b[30;90H", 80, 25},
      {"save and restore", "\x1b[s\x1b[1;1H\x1b[u", 20, 10},
  };
  for (const Case& c : cases) {
    ResetScreen();
    // The window ends at row 24, yet "down" must still reach row 25.
    ScreenWindow(1, 1, 80, 24);  // DOS output does not care about the window
    Dos("\x1b[10;20H");
    Dos(c.Input);
    Dos("\a");
    EXPECT_EQ(CursorColumn(), c.Column) << c.Name;
    EXPECT_EQ(CursorRow(), c.Row) << c.Name;
  }
}

// The cursor's own cell belongs to both halves: x >= 20 when erasing onwards, x <= 20 when erasing
// up to it. Of the modes tried, only 2J moves the cursor.
TEST_F(AnsiTest, EraseSequencesBlankInTheCurrentAttribute) {
  struct Case {
    const char* Name;
    const char* Input;
    std::function<bool(int, int)> Erased;
    int Column, Row;  // the cursor afterwards
  };
  const Case cases[] = {
      {"2J clears the screen and homes", "\x1b[2J", [](int, int) { return true; }, 1, 1},
      {"J from the cursor on", "\x1b[J",
       [](int x, int y) { return y > 10 || (y == 10 && x >= 20); }, 20, 10},
      {"0J from the cursor on", "\x1b[0J",
       [](int x, int y) { return y > 10 || (y == 10 && x >= 20); }, 20, 10},
      {"1J up to the cursor", "\x1b[1J",
       [](int x, int y) { return y < 10 || (y == 10 && x <= 20); }, 20, 10},
      {"K to the end of the line", "\x1b[K", [](int x, int y) { return y == 10 && x >= 20; }, 20,
       10},
      {"1K from the start of the line", "\x1b[1K", [](int x, int y) { return y == 10 && x <= 20; },
       20, 10},
      {"2K the whole line", "\x1b[2K", [](int, int y) { return y == 10; }, 20, 10},
      {"an unknown mode erases nothing", "\x1b[7J", [](int, int) { return false; }, 20, 10},
  };
  for (const Case& c : cases) {
    ResetScreen();
    // Every cell but the last, which would scroll the screen.
    Dos(std::string(ScreenColumns * ScreenRows - 1, '#'));
    // Changed after the fill and before the erase, so that an erased cell (0x1E) differs from an
    // untouched one (0x07) in attribute as well as in character.
    SetTextAttribute(0x1E);
    Dos("\x1b[10;20H");
    Dos(c.Input);
    for (int y = 1; y <= ScreenRows; ++y)
      for (int x = 1; x <= ScreenColumns; ++x) {
        bool erased = c.Erased(x, y);
        // The bottom right cell was left out of the fill and is blank either way; its attribute
        // alone tells whether it was erased.
        bool filled = !(x == ScreenColumns && y == ScreenRows);
        ASSERT_EQ(ScreenAt(x, y).Char, erased || !filled ? ' ' : '#')
            << c.Name << " at " << x << "," << y;
        ASSERT_EQ(ScreenAt(x, y).Attr, erased ? 0x1E : 0x07) << c.Name << " at " << x << "," << y;
      }
    Dos("\a");
    EXPECT_EQ(CursorColumn(), c.Column) << c.Name;
    EXPECT_EQ(CursorRow(), c.Row) << c.Name;
  }
}

TEST_F(AnsiTest, SequencesAreNeverShown) {
  struct Case {
    const char* Name;
    const char* Input;
    const char* Shown;
  };
  // Twenty parameters are more than the sixteen the parser stores; the surplus is read and
  // dropped, not shown. Some literals are split before "b" because b is a hex digit and would be
  // taken into the escape in front of it.
  const Case cases[] = {
      {"private mode", "a\x1b[?25lb", "ab"},
      {"unknown final", "a\x1b[2;3xb", "ab"},
      {"intermediate byte", "a\x1b[0 qb", "ab"},
      {"many parameters", "a\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20zb", "ab"},
      {"an ESC without [ is a character", "a\x1bxb", "a\x1bxb"},
      {"an ESC before a sequence", "a\x1b\x1b[1mb",
       "a\x1b"
       "b"},
      {"an 8-bit byte ends a broken sequence",
       "a\x1b[1\xCD"
       "b",
       "a\xCD"
       "b"},
  };
  for (const Case& c : cases) {
    ResetScreen();
    Dos(c.Input);
    EXPECT_EQ(TrimmedRow(1), c.Shown) << c.Name;
  }
}

// The 3 and the 1 arrive in different writes and must still make 31: red on 0x07 is 0x04, and bold
// makes it 0x0C.
TEST_F(AnsiTest, SequenceSplitAcrossWritesIsStillOneSequence) {
  Dos("\x1b[3");
  // Nothing takes effect before the final byte.
  EXPECT_EQ(TextAttribute(), 0x07);
  Dos("1;1");
  Dos("mR");
  EXPECT_EQ(ScreenAt(1, 1).Char, 'R');
  EXPECT_EQ(ScreenAt(1, 1).Attr, 0x0C);
  EXPECT_EQ(TrimmedRow(1), "R");
}

}  // namespace
