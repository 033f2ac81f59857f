#include "door/statusline.h"

#include "core/text.h"
#include "door/output.h"
#include "door_fixture.h"

namespace {

class StatusLine : public DoorFixture {};

void Fill(int gate, const std::string& name, int16_t security, int32_t speed, bool local) {
  DoorState.StatusGate = static_cast<int16_t>(gate);
  DoorState.CallerName = name;
  DoorState.SecurityLevel = security;
  DoorState.CallerSpeed = speed;
  DoorState.LocalMode = local;
}

TEST_F(StatusLine, StatusLineCellsAndColours) {
  Fill(0, "Local Usage", 10, 0, true);
  ShowStatusLine();
  std::string row = ScreenRowText(25);
  EXPECT_EQ(row.substr(0, 5), "User:");
  EXPECT_EQ(row.substr(6, 11), "Local Usage");
  EXPECT_EQ(row.substr(39, 9), "Security:");
  EXPECT_EQ(row.substr(49, 2), "10");
  EXPECT_EQ(row.substr(59, 5), "Baud:");
  EXPECT_EQ(row.substr(65, 3), "N/A");
  // Headless: no adapter detected, so the values are light grey.
  EXPECT_EQ(ScreenAt(1, 25).Attr, 0x1F);
  EXPECT_EQ(ScreenAt(7, 25).Attr, 0x17);
  EXPECT_EQ(ScreenAt(50, 25).Attr, 0x17);
  EXPECT_EQ(ScreenAt(80, 25).Attr, 0x1F) << "the whole row is blue";
  EXPECT_EQ(TextAttribute(), 0x07);
}

TEST_F(StatusLine, StatusLineShowsSpeedAndNegativeSecurity) {
  Fill(0, "Caller", -5, 38400, false);
  ShowStatusLine();
  std::string row = ScreenRowText(25);
  EXPECT_EQ(row.substr(49, 2), "-5");
  EXPECT_EQ(row.substr(65, 5), "38400");
}

TEST_F(StatusLine, StatusLineNarrowsTheWindowAndMovesTheCursorUp) {
  struct {
    int before_row;
    int after_row;
  } cases[] = {{25, 24}, {10, 9}, {1, 1}};
  for (auto c : cases) {
    ResetConsole();
    PlaceCursor(7, c.before_row);
    Fill(0, "X", 1, 0, true);
    ShowStatusLine();
    EXPECT_EQ(CursorRow(), c.after_row) << "from row " << c.before_row;
    EXPECT_EQ(CursorColumn(), c.before_row == 1 ? 1 : 7) << "from row " << c.before_row;
    // The window is rows 1-24: placing on row 25 is refused.
    PlaceCursor(1, 25);
    EXPECT_EQ(CursorRow(), c.after_row);
  }
}

// The door's output still scrolls above row 25 when no line is drawn: on a
// whole-screen window every line after the 24th was written over row 24.
TEST_F(StatusLine, NegativeGateDrawsNothingAndTheTextStillScrolls) {
  Fill(-1, "X", 1, 0, true);
  SetTextColour(14);
  ShowStatusLine();
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ(TextAttribute(), 0x07);
  for (int line = 1; line <= 30; ++line) DoorWriteLn(PString("line ") + IntText(line));
  EXPECT_EQ(TrimmedRow(22), "line 29");
  EXPECT_EQ(TrimmedRow(23), "line 30");
  EXPECT_EQ(TrimmedRow(24), "");
  EXPECT_EQ(TrimmedRow(25), "") << "nothing is written over the status row";
}

// A control byte in the caller's name is drawn as its glyph: a backspace
// obeyed would move the rest of the name back over the labels.
TEST_F(StatusLine, ControlBytesInTheNameAreShownNotObeyed) {
  Fill(0, std::string("AB\b\b\b\b\b\bEVIL\r\n", 14), 1, 0, true);
  ShowStatusLine();
  std::string row = ScreenRowText(25);
  EXPECT_EQ(row.substr(0, 5), "User:");
  EXPECT_EQ(row.substr(6, 14), std::string("AB\b\b\b\b\b\bEVIL\r\n", 14));
  EXPECT_EQ(row.substr(39, 9), "Security:");
}

TEST_F(StatusLine, LongNameRunsOverTheLabelsButNeverScrollsTheRow) {
  Fill(0, std::string(34, 'N'), 1, 0, true);
  ShowStatusLine();
  std::string row = ScreenRowText(25);
  EXPECT_EQ(row.substr(6, 34), std::string(34, 'N'));
  EXPECT_EQ(row.substr(49, 1), "1");
  ResetConsole();
  Fill(0, std::string(200, 'M'), 1, 0, true);
  ShowStatusLine();
  row = ScreenRowText(25);
  EXPECT_EQ(row.substr(0, 5), "User:");
  EXPECT_EQ(row.substr(6, 43), std::string(43, 'M'));
  EXPECT_EQ(row.substr(65, 3), "N/A");
}

}  // namespace
