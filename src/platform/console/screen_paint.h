// Turning the difference between what a terminal shows and what it should
// show into the fewest bytes its terminfo entry allows: cursor moves chosen by
// length, attributes changed one by one, erase to the end of a row, and the
// scroll region for a window that scrolled. Pure: it only builds a string.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace console_detail {

constexpr uint8_t kDefaultBackground = 0xFF;  // the terminal's own background

// Where the run of cells like the last of cells[first..end) begins: a row
// mostly ends in blanks of one look. Cells are alike when their bytes are,
// and are looked at eight bytes at a time.
template <class Cell>
int StartOfClosingRun(const Cell* cells, int first, int end) {
  static_assert(sizeof(Cell) == 2 || sizeof(Cell) == 4);
  using Word = std::conditional_t<sizeof(Cell) == 2, uint16_t, uint32_t>;
  constexpr int kPerWord = 8 / sizeof(Cell);
  auto word_of = [cells](int i) {
    Word w;
    std::memcpy(&w, cells + i, sizeof w);
    return w;
  };
  const Word last = word_of(end - 1);
  const uint64_t all_last =
      last * (sizeof(Cell) == 2 ? uint64_t{0x0001000100010001} : uint64_t{0x0000000100000001});
  int start = end;
  for (uint64_t eight; start - kPerWord >= first; start -= kPerWord) {
    std::memcpy(&eight, cells + start - kPerWord, sizeof eight);
    if (eight != all_last) break;
  }
  while (start > first && word_of(start - 1) == last) --start;
  return start;
}

// How one terminal cell looks, always kept normalized: a blank (a space, not
// reversed) looks the same whatever its foreground, bold or blink, so those
// are zero and only its background counts. The character is a byte, shown
// as the glyph PaintCaps::Glyphs gives it; every byte shown as a space is
// the space.
struct CellLook {
  uint8_t Char = ' ';
  uint8_t Foreground = 0;
  uint8_t Background = 0;
  uint8_t Flags = 0;  // kBold | kBlink | kReverse
  static constexpr uint8_t kBold = 1, kBlink = 2, kReverse = 4;
  bool Blank() const { return Char == ' ' && !(Flags & kReverse); }
  bool operator==(const CellLook& other) const {
    // Four bytes, compared as one word.
    uint32_t a, b;
    std::memcpy(&a, this, sizeof a);
    std::memcpy(&b, &other, sizeof b);
    return a == b;
  }
};
static_assert(sizeof(CellLook) == 4);
inline CellLook MakeLook(uint8_t c, uint8_t foreground, uint8_t background, uint8_t flags) {
  CellLook look;
  look.Char = c;
  look.Background = background;
  if (c != ' ' || (flags & CellLook::kReverse)) {
    look.Foreground = foreground;
    look.Flags = flags;
  }
  return look;
}

// A parameterized capability. Most are plain text around decimal numbers
// (cup is ESC [ row+1 ; column+1 H on most terminals): those are expanded by
// a template learnt from the terminfo expander and checked against it; any
// other goes through the expander each time.
class ParamCap {
 public:
  using Expander = std::string (*)(const std::string& cap, int a, int b);
  ParamCap() = default;
  ParamCap(std::string cap, int parameters, Expander expand);
  bool Present() const { return !cap_.empty(); }
  void Append(std::string& out, int a, int b = 0) const;
  std::size_t Length(int a, int b = 0) const;

 private:
  std::string cap_;
  Expander expand_ = nullptr;
  bool templated_ = false;
  int parameters_ = 0;
  bool swapped_ = false;  // the second parameter comes first
  int add_[2] = {0, 0};
  std::string text_[3];  // before, between and after the numbers
};

// What the terminal can do, from its terminfo entry.
struct PaintCaps {
  ParamCap CursorAddress, ColumnAddress, RowAddress, ParmRight, ChangeScrollRegion,
      ParmScrollForward;
  std::string CarriageReturn, CursorDown, ClearScreen, ClearToEndOfLine, ScrollForward;
  std::string ExitAttributes, EnterBold, EnterBlink, EnterReverse;
  std::array<std::string, 16> SetForeground;  // empty without colours
  std::array<std::string, 8> SetBackground;
  std::array<char32_t, 256> Glyphs{};  // how each character byte is shown
  bool Colour = false;
  bool BackColourErase = false;    // erasing fills with the current background
  bool AutoMarginNoGlitch = true;  // writing the last column does not scroll
  // Where it does, the bottom right cell is written one to the left and
  // pushed into place by an insert: insert one character, or insert mode.
  std::string InsertCharacter, EnterInsertMode, ExitInsertMode;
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
  // columns x rows, normalized) with the cursor at (x, y), or left where it
  // is when x is negative. The cheaper of scrolling first and painting in
  // place.
  void Paint(const std::vector<CellLook>& target, int cursor_x, int cursor_y, std::string& out);

 private:
  struct State {
    std::vector<CellLook> Shown;
    bool Known = false;  // Shown is what the terminal has
    int X = -1, Y = -1;  // -1: the cursor's place is unknown
    bool AttributesKnown = false;
    CellLook Attributes;  // the attributes in force (Char unused)
  };
  // False when it gave up as `out` grew past `longest`, leaving s half painted.
  bool PaintFrom(State& s, const std::vector<CellLook>& target, int cursor_x, int cursor_y,
                 std::string& out, std::size_t longest = std::string::npos) const;
  bool Scroll(State& s, int top, int bottom, int count, const std::vector<CellLook>& target,
              std::string& out) const;
  void PaintBottomRight(State& s, const CellLook* want, CellLook* shown, std::string& out) const;
  struct RowEnd {
    int End;
    bool Erased;
  };
  RowEnd RowEndOf(const CellLook* shown, const CellLook* want, int first) const;
  std::size_t LeastInPlace(const State& s, const std::vector<CellLook>& target,
                           std::size_t longest) const;
  void MoveTo(State& s, int x, int y, std::string& out) const;
  void SetAttributes(State& s, const CellLook& look, std::string& out) const;
  bool AttributesInForce(const State& s, const CellLook& want) const;
  uint8_t ErasedBackground(const State& s) const;

  PaintCaps caps_;
  int columns_, rows_;
  State state_, scratch_;
  std::string painted_, scrolled_;
  // Scrolls since the last paint: all of one region, or mixed (-1).
  int scroll_top_ = 0, scroll_bottom_ = 0, scroll_count_ = 0;
};

}  // namespace console_detail
