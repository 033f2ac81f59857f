// The last screen as plain terminal text, left on the sysop's terminal after
// the door ends, the way a DOS screen stays up after a program exits.
#include <string>

#include "platform/console/console_internal.h"
#include "platform/runtime/cp437.h"
#include "platform/screen/charset.h"
#include "platform/screen/screen.h"

namespace {
// PC colour order to ANSI's; the table is its own inverse.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Blank(const ScreenCell& cell) {
  return (cell.Char == ' ' || cell.Char == 0 || cell.Char == 0xFF) && (cell.Attr & 0x70) == 0;
}

const ScreenCell& Cell(int x, int y) { return ScreenCells()[(y - 1) * ScreenColumns + (x - 1)]; }

void AppendSgr(std::string& out, uint8_t attr, bool sixteen_colours) {
  int foreground = kPcToAnsi[attr & 0x07];
  bool bright = (attr & 0x08) != 0;
  out += "\x1b[0";
  if (attr & 0x80) out += ";5";
  if (bright && !sixteen_colours) out += ";1";
  out += ';';
  out += std::to_string((bright && sixteen_colours ? 90 : 30) + foreground);
  out += ";4";
  out += static_cast<char>('0' + kPcToAnsi[(attr >> 4) & 0x07]);
  out += 'm';
}
}  // namespace

namespace console_detail {
std::string LastScreenText(bool sixteen_colours) {
  int last_row = ScreenCursorY();
  for (int y = ScreenRows; y > last_row; --y) {
    bool blank = true;
    for (int x = 1; x <= ScreenColumns && blank; ++x) blank = Blank(Cell(x, y));
    if (!blank) {
      last_row = y;
      break;
    }
  }
  std::string out;
  for (int y = 1; y <= last_row; ++y) {
    int end = ScreenColumns;
    while (end >= 1 && Blank(Cell(end, y))) --end;
    int shown = -1;
    for (int x = 1; x <= end; ++x) {
      const ScreenCell& cell = Cell(x, y);
      if (cell.Attr != shown) {
        AppendSgr(out, cell.Attr, sixteen_colours);
        shown = cell.Attr;
      }
      AppendUtf8(out, ShownGlyph(cell.Char));
    }
    out += "\x1b[0m\r\n";
  }
  return out;
}
}  // namespace console_detail
