#include "platform/console/screen_paint.h"

#include <algorithm>

#include "platform/runtime/cp437.h"

namespace console_detail {
namespace {
// A foreground nothing has set: what the terminal starts with.
constexpr uint8_t kDefaultForeground = 0xFF;
// A run of unchanged cells this long or shorter may be written over again
// instead of moving past it, when that is shorter.
constexpr int kLongestGapRewritten = 8;
// Changed blanks at a row's end worth an erase instead of spaces.
constexpr int kFewestErased = 4;

bool IsBlank(const CellLook& look) { return look.Glyph == U' ' && !look.Reverse; }
}  // namespace

CellLook Normalized(CellLook look) {
  if (IsBlank(look)) {
    look.Foreground = 0;
    look.Bold = look.Blink = false;
  }
  return look;
}

bool SameLook(const CellLook& a, const CellLook& b) {
  if (IsBlank(a) || IsBlank(b)) return IsBlank(a) && IsBlank(b) && a.Background == b.Background;
  return a.Glyph == b.Glyph && a.Foreground == b.Foreground && a.Background == b.Background &&
         a.Bold == b.Bold && a.Blink == b.Blink && a.Reverse == b.Reverse;
}

ScreenPaint::ScreenPaint(const PaintCaps& caps, int columns, int rows)
    : caps_(caps), columns_(columns), rows_(rows) {
  Forget();
}

void ScreenPaint::Forget() {
  state_ = State();
  state_.Shown.assign(static_cast<std::size_t>(columns_ * rows_), CellLook());
  scroll_count_ = 0;
}

void ScreenPaint::NoteScrolled(int top, int bottom, int count) {
  if (scroll_count_ < 0) return;
  if (scroll_count_ == 0) {
    scroll_top_ = top;
    scroll_bottom_ = bottom;
  } else if (top != scroll_top_ || bottom != scroll_bottom_) {
    scroll_count_ = -1;
    return;
  }
  scroll_count_ += count;
}

std::string ScreenPaint::Param(const std::string& cap, int a, int b) const {
  if (cap.empty() || caps_.Expand == nullptr) return std::string();
  return caps_.Expand(cap, a, b);
}

void ScreenPaint::Paint(const std::vector<CellLook>& target, int cursor_x, int cursor_y,
                        std::string& out) {
  if (!state_.Known) {
    State s = state_;
    std::string full;
    // With back-colour erase the clear paints the background in force.
    CellLook black;
    s.AttributesKnown = false;
    SetAttributes(s, black, full);
    full += caps_.ClearScreen;
    uint8_t erased = !caps_.Colour           ? 0
                     : caps_.BackColourErase ? s.Attributes.Background
                                             : kDefaultBackground;
    CellLook blank;
    blank.Background = erased;
    s.Shown.assign(s.Shown.size(), blank);
    s.Known = true;
    s.X = s.Y = 0;
    PaintFrom(s, target, cursor_x, cursor_y, full);
    state_ = s;
    out += full;
    scroll_count_ = 0;
    return;
  }
  State in_place = state_;
  std::string painted;
  PaintFrom(in_place, target, cursor_x, cursor_y, painted);
  if (scroll_count_ > 0) {
    State scrolled = state_;
    std::string with_scroll;
    if (Scroll(scrolled, scroll_top_, scroll_bottom_, scroll_count_, target, with_scroll)) {
      PaintFrom(scrolled, target, cursor_x, cursor_y, with_scroll);
      if (with_scroll.size() < painted.size()) {
        painted.swap(with_scroll);
        in_place = scrolled;
      }
    }
  }
  scroll_count_ = 0;
  state_ = in_place;
  out += painted;
}

bool ScreenPaint::Scroll(State& s, int top, int bottom, int count,
                         const std::vector<CellLook>& target, std::string& out) const {
  if (top < 0 || bottom >= rows_ || top > bottom) return false;
  bool whole = top == 0 && bottom == rows_ - 1;
  if (!whole && caps_.ChangeScrollRegion.empty()) return false;
  if (caps_.ScrollForward.empty() && caps_.ParmScrollForward.empty()) return false;
  count = std::min(count, bottom - top + 1);
  // What comes in at the bottom: blanks in the background the target's
  // bottom right cell has, where an erase can give it.
  CellLook blank;
  const CellLook& corner = target[static_cast<std::size_t>(bottom * columns_ + columns_ - 1)];
  blank.Background = IsBlank(corner) ? corner.Background : 0;
  if (!caps_.Colour) {
    blank.Background = 0;
  } else if (!caps_.BackColourErase) {
    blank.Background = kDefaultBackground;
  }
  SetAttributes(s, blank, out);
  if (!whole) {
    out += Param(caps_.ChangeScrollRegion, top, bottom);
    s.X = s.Y = -1;
  }
  MoveTo(s, 0, bottom, out);
  if (count > 1 && !caps_.ParmScrollForward.empty())
    out += Param(caps_.ParmScrollForward, count);
  else if (!caps_.ScrollForward.empty())
    for (int i = 0; i < count; ++i) out += caps_.ScrollForward;
  else
    out += Param(caps_.ParmScrollForward, count);
  if (!whole) {
    out += Param(caps_.ChangeScrollRegion, 0, rows_ - 1);
    s.X = s.Y = -1;
  }
  auto row = [&](int y) { return s.Shown.begin() + y * columns_; };
  for (int y = top; y <= bottom; ++y) {
    if (y + count <= bottom)
      std::copy(row(y + count), row(y + count) + columns_, row(y));
    else
      std::fill(row(y), row(y) + columns_, blank);
  }
  return true;
}

void ScreenPaint::MoveTo(State& s, int x, int y, std::string& out) const {
  if (s.X == x && s.Y == y) return;
  std::string best = Param(caps_.CursorAddress, y, x);
  auto consider = [&best](std::string candidate) {
    if (!candidate.empty() && candidate.size() < best.size()) best = std::move(candidate);
  };
  if (s.X >= 0 && s.Y >= 0) {
    if (s.Y == y) {
      if (x == 0) consider(caps_.CarriageReturn);
      if (x > s.X) consider(Param(caps_.ParmRight, x - s.X));
      consider(Param(caps_.ColumnAddress, x));
      // The cells in between written again, when they show what they
      // would be written with.
      if (x > s.X && x - s.X <= kLongestGapRewritten &&
          static_cast<std::size_t>(x - s.X) < best.size() && s.AttributesKnown) {
        std::string gap;
        for (int g = s.X; g < x; ++g) {
          const CellLook& cell = s.Shown[static_cast<std::size_t>(y * columns_ + g)];
          const CellLook& now = s.Attributes;
          bool fits = cell.Glyph < 0x80 && cell.Background == now.Background &&
                      cell.Reverse == now.Reverse &&
                      (IsBlank(cell) || (cell.Foreground == now.Foreground &&
                                         cell.Bold == now.Bold && cell.Blink == now.Blink));
          if (!fits) {
            gap.clear();
            break;
          }
          gap += static_cast<char>(cell.Glyph);
        }
        consider(gap);
      }
    } else if (x == s.X) {
      consider(Param(caps_.RowAddress, y));
    }
    if (y == s.Y + 1 && x == 0 && y < rows_ && !caps_.CarriageReturn.empty() &&
        !caps_.CursorDown.empty())
      consider(caps_.CarriageReturn + caps_.CursorDown);
  }
  out += best;
  s.X = x;
  s.Y = y;
}

void ScreenPaint::SetAttributes(State& s, const CellLook& wanted, std::string& out) const {
  CellLook want = Normalized(wanted);
  CellLook& now = s.Attributes;
  bool blank = IsBlank(want);
  if (blank && s.AttributesKnown) {
    // A blank shows none of these: keep what is in force.
    want.Foreground = now.Foreground;
    want.Bold = now.Bold;
    want.Blink = now.Blink;
  }
  if (!caps_.Colour) {
    want.Foreground = now.Foreground;
    want.Background = now.Background;
  }
  bool reset = !s.AttributesKnown || (now.Bold && !want.Bold) || (now.Blink && !want.Blink) ||
               (now.Reverse && !want.Reverse) ||
               (caps_.Colour && want.Background == kDefaultBackground &&
                now.Background != kDefaultBackground);
  if (reset) {
    out += caps_.ExitAttributes;
    s.AttributesKnown = true;
    now = CellLook();
    now.Foreground = caps_.Colour ? kDefaultForeground : want.Foreground;
    now.Background = caps_.Colour ? kDefaultBackground : want.Background;
    if (blank) {
      want.Foreground = now.Foreground;
      want.Bold = want.Blink = false;
    }
  }
  if (want.Bold && !now.Bold) out += caps_.EnterBold;
  if (want.Blink && !now.Blink) out += caps_.EnterBlink;
  if (want.Reverse && !now.Reverse) out += caps_.EnterReverse;
  if (caps_.Colour) {
    if (want.Foreground != now.Foreground && want.Foreground != kDefaultForeground)
      out += Param(caps_.SetForeground, want.Foreground);
    if (want.Background != now.Background && want.Background != kDefaultBackground)
      out += Param(caps_.SetBackground, want.Background);
  }
  now = want;
  now.Glyph = U' ';
}

void ScreenPaint::PutCell(State& s, int x, int y, const CellLook& look, std::string& out) const {
  MoveTo(s, x, y, out);
  SetAttributes(s, look, out);
  AppendUtf8(out, look.Glyph);
  s.Shown[static_cast<std::size_t>(y * columns_ + x)] = Normalized(look);
  // After the last column the cursor waits to wrap: its place is unknown.
  s.X = x + 1 < columns_ ? x + 1 : -1;
  if (s.X < 0) s.Y = -1;
}

void ScreenPaint::PaintFrom(State& s, const std::vector<CellLook>& target, int cursor_x,
                            int cursor_y, std::string& out) const {
  for (int y = 0; y < rows_; ++y) {
    const CellLook* want = &target[static_cast<std::size_t>(y * columns_)];
    CellLook* shown = &s.Shown[static_cast<std::size_t>(y * columns_)];
    int first = 0;
    while (first < columns_ && SameLook(shown[first], want[first])) ++first;
    if (first == columns_) continue;
    // The row's end: blanks of one background that an erase can give.
    int end = columns_;
    CellLook tail = Normalized(want[columns_ - 1]);
    uint8_t erased = !caps_.Colour           ? tail.Background
                     : caps_.BackColourErase ? tail.Background
                                             : kDefaultBackground;
    if (IsBlank(tail) && tail.Background == erased && !caps_.ClearToEndOfLine.empty()) {
      int start = columns_;
      while (start > 0 && SameLook(want[start - 1], tail)) --start;
      int changed = 0;
      for (int x = std::max(start, first); x < columns_; ++x)
        if (!SameLook(shown[x], want[x])) ++changed;
      if (changed >= kFewestErased) end = std::max(start, first);
    }
    for (int x = first; x < end; ++x) {
      if (SameLook(shown[x], want[x])) continue;
      // Writing the bottom right cell would scroll a terminal whose margin
      // wraps at once.
      if (!caps_.AutoMarginNoGlitch && y == rows_ - 1 && x == columns_ - 1) continue;
      PutCell(s, x, y, want[x], out);
    }
    if (end < columns_) {
      MoveTo(s, end, y, out);
      SetAttributes(s, tail, out);
      out += caps_.ClearToEndOfLine;
      for (int x = end; x < columns_; ++x) shown[x] = tail;
    }
  }
  if (cursor_x >= 0 && cursor_y >= 0) MoveTo(s, cursor_x, cursor_y, out);
}

}  // namespace console_detail
