// Which part of the 80 x 25 screen a terminal of some size shows. A terminal
// that is large enough shows it all from its top left. A smaller one keeps
// the status line (row 25) on its last row and shows above it the rows that
// end at the cursor, as a terminal scrolled to its bottom does; narrower than
// 80 columns, it shows the columns that end at the cursor's.
#pragma once

struct ScreenView {
  int Left = 1;  // the screen column and row at the terminal's top left
  int Top = 1;
  int Columns = 0;  // screen columns and rows shown from there on
  int Rows = 0;
  bool StatusPinned = false;  // the terminal's last row shows screen row 25
};

// `cursor_x` and `cursor_y` are absolute, 1-based.
ScreenView ViewFor(int cursor_x, int cursor_y, int terminal_columns, int terminal_rows);

// The screen cell shown at terminal position (x, y), 0-based; false when the
// terminal shows no cell there.
bool ScreenCellAt(const ScreenView& view, int x, int y, int& column, int& row);

// Where the terminal shows a screen position, 0-based; false when off the view.
bool TerminalPlace(const ScreenView& view, int column, int row, int& x, int& y);
