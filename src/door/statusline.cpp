#include "door/statusline.h"

#include <algorithm>

#include "core/door_state.h"
#include "core/text.h"
#include "platform/console/console.h"

namespace {
// A value may run over the labels to its right, but never into column 80:
// a character written there would wrap and scroll the one-row window away.
// Control bytes in a value (a caller's name) are drawn, not obeyed, so they
// cannot move the cursor over the labels.
void WriteAt(int column, const PString& text) {
  PlaceCursor(column, 1);
  ConsoleWriteGlyphs(text.Left(static_cast<std::size_t>(ScreenColumns - column)));
}
}  // namespace

bool DisplayDetected() {
  int16_t kind, mode;
  DetectDisplay(kind, mode);
  return kind != -2 && mode != -2;
}

void ShowStatusLine() {
  SetBackground(PcColour::Blue);
  if (DoorState.StatusGate >= 0) {
    int column = CursorColumn();
    int row = CursorRow();
    ConsoleWindow(1, 25, 80, 25);
    SetTextColour(PcColour::White);
    ConsoleClearWindow();
    WriteAt(1, "User:");
    WriteAt(40, "Security:");
    WriteAt(60, "Baud:");
    SetTextColour(DisplayDetected() ? PcColour::Yellow : PcColour::LightGrey);
    WriteAt(7, DoorState.CallerName);
    WriteAt(50, IntText(DoorState.SecurityLevel));
    WriteAt(66, DoorState.LocalMode ? PString("N/A") : IntText(DoorState.CallerSpeed));
    ConsoleWindow(1, 1, 80, 24);
    PlaceCursor(column, row - 1);
  } else {
    // No line is drawn, but the door's output still keeps to rows 1-24:
    // its line ends scroll only those rows, and on a whole-screen window
    // every line after the 24th would be written over row 24.
    int column = CursorColumn();
    int row = std::min(CursorRow(), 24);
    ConsoleWindow(1, 1, 80, 24);
    PlaceCursor(column, row);
  }
  if (!DoorState.CallerHasAnsi) SetTextColour(PcColour::LightGrey);
  SetBackground(PcColour::Black);
}
