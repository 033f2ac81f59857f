#include "platform/screen/view.h"

#include <algorithm>

#include "platform/screen/screen.h"

namespace {
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The first of `shown` places out of `total` such that `at` is the last one
// shown, or as near the start as the total allows.
int Follow(int at, int shown, int total) { return Clamp(at - shown + 1, 1, total - shown + 1); }
}  // namespace

ScreenView ViewFor(int cursor_x, int cursor_y, int terminal_columns, int terminal_rows) {
  ScreenView view;
  if (terminal_columns < 1 || terminal_rows < 1) return view;
  view.Columns = std::min(ScreenColumns, terminal_columns);
  view.Left = Follow(Clamp(cursor_x, 1, ScreenColumns), view.Columns, ScreenColumns);
  if (terminal_rows >= ScreenRows) {
    view.Rows = ScreenRows;
  } else if (terminal_rows == 1) {
    // No room for the status line beside the cursor's row: the cursor wins.
    view.Rows = 1;
    view.Top = Clamp(cursor_y, 1, ScreenRows);
  } else {
    view.StatusPinned = true;
    view.Rows = terminal_rows - 1;
    // On the status row itself the cursor counts as on the row above it.
    view.Top = Follow(Clamp(cursor_y, 1, ScreenRows - 1), view.Rows, ScreenRows - 1);
  }
  return view;
}

bool ScreenCellAt(const ScreenView& view, int x, int y, int& column, int& row) {
  if (x < 0 || x >= view.Columns || y < 0) return false;
  column = view.Left + x;
  if (y < view.Rows) {
    row = view.Top + y;
    return true;
  }
  if (view.StatusPinned && y == view.Rows) {
    row = ScreenRows;
    return true;
  }
  return false;
}

bool TerminalPlace(const ScreenView& view, int column, int row, int& x, int& y) {
  x = column - view.Left;
  if (x < 0 || x >= view.Columns) return false;
  if (row >= view.Top && row < view.Top + view.Rows) {
    y = row - view.Top;
    return true;
  }
  if (view.StatusPinned && row == ScreenRows) {
    y = view.Rows;
    return true;
  }
  return false;
}
