// Turning the difference between what a terminal shows and what it should
// show into the fewest bytes its terminfo entry allows: cursor moves chosen by
// length, attributes changed one by one, erase to the end of a row, and the
// scroll region for a window that scrolled. Pure: it only builds a string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace console_detail {

// How one terminal cell looks. A blank (a space, not reversed) looks the
// same whatever its foreground, bold or blink: only its background counts.
struct CellLook {
  char32_t Glyph = U' ';
  uint8_t Foreground = 7;
  uint8_t Background = 0;  // kDefaultBackground: the terminal's own
  bool Bold = false, Blink = false, Reverse = false;
};
constexpr uint8_t kDefaultBackground = 0xFF;
// Blanks compared by background only.
CellLook Normalized(CellLook look);
bool SameLook(const CellLook& a, const CellLook& b);

// What the terminal can do, from its terminfo entry. Parameterized strings
// are expanded by `Expand` (tiparm on the host; a test may give its own).
struct PaintCaps {
  std::string CursorAddress, ColumnAddress, RowAddress, ParmRight, CarriageReturn, CursorDown;
  std::string ClearScreen, ClearToEndOfLine, ChangeScrollRegion, ScrollForward, ParmScrollForward;
  std::string ExitAttributes, EnterBold, EnterBlink, EnterReverse, SetForeground, SetBackground;
  bool Colour = false;
  bool BackColourErase = false;    // erasing fills with the current background
  bool AutoMarginNoGlitch = true;  // writing the last column does not scroll
  std::string (*Expand)(const std::string& cap, int a, int b) = nullptr;
};

// The terminal's state as the painter knows it.
class ScreenPaint {
 public:
  ScreenPaint(const PaintCaps& caps, int columns, int rows);

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Everything unknown: the next paint clears the screen first.
  void Forget();
  // The rows top..bottom (0-based, inclusive) scrolled up by `count` lines
  // since the last paint.
  void NoteScrolled(int top, int bottom, int count);
  // The scrolls noted since the last paint do not apply: paint in place.
  void IgnoreScrolls() { scroll_count_ = -1; }
  // Appends to `out` what makes the terminal show `target` (row-major,
  // columns x rows) with the cursor at (x, y), or hidden off the view when x
  // is negative. The cheaper of scrolling first and painting in place.
  void Paint(const std::vector<CellLook>& target, int cursor_x, int cursor_y, std::string& out);

 private:
  struct State {
    std::vector<CellLook> Shown;
    bool Known = false;  // Shown is what the terminal has
    int X = -1, Y = -1;  // -1: the cursor's place is unknown
    bool AttributesKnown = false;
    CellLook Attributes;  // the attributes in force (Glyph unused)
  };
  void PaintFrom(State& s, const std::vector<CellLook>& target, int cursor_x, int cursor_y,
                 std::string& out) const;
  bool Scroll(State& s, int top, int bottom, int count, const std::vector<CellLook>& target,
              std::string& out) const;
  void MoveTo(State& s, int x, int y, std::string& out) const;
  void SetAttributes(State& s, const CellLook& look, std::string& out) const;
  void PutCell(State& s, int x, int y, const CellLook& look, std::string& out) const;
  std::string Param(const std::string& cap, int a, int b = 0) const;

  PaintCaps caps_;
  int columns_, rows_;
  State state_;
  // Scrolls since the last paint: all of one region, or mixed (-1).
  int scroll_top_ = 0, scroll_bottom_ = 0, scroll_count_ = 0;
};

}  // namespace console_detail
