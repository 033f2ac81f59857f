#include "platform/console/screen_paint.h"

#include <algorithm>
#include <charconv>
#include <cstring>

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

void AppendNumber(std::string& out, int n) {
  // Rows and columns: nearly always one or two digits.
  if (n >= 0 && n < 100) {
    if (n >= 10) out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
    return;
  }
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

std::size_t Digits(int n) {
  if (n >= 0 && n < 10) return 1;
  if (n >= 10 && n < 100) return 2;
  std::size_t d = n < 0 ? 2 : 1;
  for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++d;
  return d;
}
}  // namespace

ParamCap::ParamCap(std::string cap, int parameters, Expander expand)
    : cap_(std::move(cap)), expand_(expand), parameters_(parameters) {
  if (cap_.empty() || expand_ == nullptr) return;
  // Sample values no terminfo arithmetic could turn into each other.
  constexpr int kA = 7321, kB = 8643;
  std::string sample = expand_(cap_, kA, kB);
  std::size_t at[2] = {std::string::npos, std::string::npos};
  std::size_t length[2] = {0, 0};
  const int values[2] = {kA, kB};
  for (int p = 0; p < parameters_; ++p)
    for (int add : {1, 0}) {
      std::string number = std::to_string(values[p] + add);
      std::size_t found = sample.find(number);
      if (found != std::string::npos && sample.find(number, found + 1) == std::string::npos) {
        at[p] = found;
        length[p] = number.size();
        add_[p] = add;
        break;
      }
    }
  if (at[0] == std::string::npos || (parameters_ == 2 && at[1] == std::string::npos)) return;
  if (parameters_ == 1) {
    text_[0] = sample.substr(0, at[0]);
    text_[1] = sample.substr(at[0] + length[0]);
  } else {
    swapped_ = at[1] < at[0];
    int first = swapped_ ? 1 : 0, second = 1 - first;
    if (at[first] + length[first] > at[second]) return;
    text_[0] = sample.substr(0, at[first]);
    text_[1] = sample.substr(at[first] + length[first], at[second] - at[first] - length[first]);
    text_[2] = sample.substr(at[second] + length[second]);
  }
  // The template is taken only where it gives what the expander gives.
  templated_ = true;
  const int checks[][2] = {{0, 0}, {1, 2}, {9, 10}, {24, 79}, {79, 24}, {99, 100}, {0, 255}};
  for (const auto& check : checks) {
    std::string mine;
    Append(mine, check[0], check[1]);
    if (mine != expand_(cap_, check[0], check[1])) {
      templated_ = false;
      return;
    }
  }
}

void ParamCap::Append(std::string& out, int a, int b) const {
  if (cap_.empty()) return;
  if (!templated_) {
    out += expand_ != nullptr ? expand_(cap_, a, b) : std::string();
    return;
  }
  int values[2] = {a + add_[0], b + add_[1]};
  out += text_[0];
  AppendNumber(out, values[swapped_ ? 1 : 0]);
  out += text_[1];
  if (parameters_ == 2) {
    AppendNumber(out, values[swapped_ ? 0 : 1]);
    out += text_[2];
  }
}

std::size_t ParamCap::Length(int a, int b) const {
  if (cap_.empty()) return 0;
  if (!templated_) {
    std::string expanded;
    Append(expanded, a, b);
    return expanded.size();
  }
  std::size_t n = text_[0].size() + text_[1].size() + Digits(a + add_[0]);
  if (parameters_ == 2) n += text_[2].size() + Digits(b + add_[1]);
  return n;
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

uint8_t ScreenPaint::ErasedBackground(const State& s) const {
  if (!caps_.Colour) return 0;
  return caps_.BackColourErase ? s.Attributes.Background : kDefaultBackground;
}

void ScreenPaint::Paint(const std::vector<CellLook>& target, int cursor_x, int cursor_y,
                        std::string& out) {
  if (!state_.Known) {
    State& s = state_;
    // With back-colour erase the clear paints the background in force.
    SetAttributes(s, CellLook(), out);
    out += caps_.ClearScreen;
    s.Shown.assign(s.Shown.size(), MakeLook(' ', 0, ErasedBackground(s), 0));
    s.Known = true;
    s.X = s.Y = 0;
    PaintFrom(s, target, cursor_x, cursor_y, out);
    scroll_count_ = 0;
    return;
  }
  if (scroll_count_ <= 0) {
    scroll_count_ = 0;
    PaintFrom(state_, target, cursor_x, cursor_y, out);
    return;
  }
  // The two ways are tried on a copy kept for it and on the state, and the
  // strings keep their room: a paint allocates nothing once warmed up.
  // Scrolling first is tried first: after a scroll nearly every row differs
  // in place, so painting in place gives up as soon as it is the longer.
  scratch_ = state_;
  scrolled_.clear();
  bool scrolled = Scroll(scratch_, scroll_top_, scroll_bottom_, scroll_count_, target, scrolled_);
  if (scrolled) PaintFrom(scratch_, target, cursor_x, cursor_y, scrolled_);
  scroll_count_ = 0;
  painted_.clear();
  std::size_t longest = scrolled ? scrolled_.size() : std::string::npos;
  if (scrolled && LeastInPlace(state_, target, longest) > longest) {
    std::swap(state_, scratch_);
    out += scrolled_;
    return;
  }
  if (PaintFrom(state_, target, cursor_x, cursor_y, painted_, longest)) {
    out += painted_;
  } else {
    std::swap(state_, scratch_);
    out += scrolled_;
  }
}

// How a row whose first changed cell is `first` is painted: its changed
// cells before End are written, and from End it is erased to its end when
// Erased, as blanks of one background that an erase can give, when enough of
// them changed. A run at its end that did not change is not walked at all.
ScreenPaint::RowEnd ScreenPaint::RowEndOf(const CellLook* shown, const CellLook* want,
                                          int first) const {
  const CellLook tail = want[columns_ - 1];
  int start = StartOfClosingRun(want, first, columns_);
  // Whether none of them changed, or enough for an erase.
  std::size_t width = sizeof(CellLook) * static_cast<std::size_t>(columns_ - start);
  if (std::memcmp(shown + start, want + start, width) == 0) return {start, false};
  int changed = 0;
  for (int x = start; x < columns_ && changed < kFewestErased; ++x)
    if (!(shown[x] == tail)) ++changed;
  bool erasable = tail.Blank() && !caps_.ClearToEndOfLine.empty() &&
                  (!caps_.Colour || caps_.BackColourErase || tail.Background == kDefaultBackground);
  if (erasable && changed >= kFewestErased) return {start, true};
  return {columns_, false};
}

// At least what painting `s` in place would write: a byte for every changed
// cell before a row's erased end, the erase, and a byte for every move to a
// run of changed cells, as the cursor stands elsewhere then (but for the
// first run of all). The bottom right cell of a terminal whose margin wraps
// at once may be left as it is. Counted until past `longest`: painting in
// place is tried only when it may be the shorter.
std::size_t ScreenPaint::LeastInPlace(const State& s, const std::vector<CellLook>& target,
                                      std::size_t longest) const {
  // A move is a byte at least where the cursor is addressed in bytes at all.
  std::size_t move = caps_.CursorAddress.Length(0, 0) > 0 ? 1 : 0;
  std::size_t least = 0;
  bool first_run = true;
  for (int y = 0; y < rows_ && least <= longest; ++y) {
    const CellLook* want = &target[static_cast<std::size_t>(y * columns_)];
    const CellLook* shown = &s.Shown[static_cast<std::size_t>(y * columns_)];
    if (std::memcmp(shown, want, sizeof(CellLook) * static_cast<std::size_t>(columns_)) == 0)
      continue;
    int first = 0;
    while (first < columns_ && shown[first] == want[first]) ++first;
    RowEnd row = RowEndOf(shown, want, first);
    int end = row.End;
    if (row.Erased) least += caps_.ClearToEndOfLine.size();
    if (!caps_.AutoMarginNoGlitch && y == rows_ - 1) end = std::min(end, columns_ - 1);
    bool in_run = false;
    for (int x = first; x < end; ++x) {
      bool changed = !(shown[x] == want[x]);
      if (changed) {
        ++least;
        if (!in_run && !first_run) least += move;
        first_run = false;
      }
      in_run = changed;
    }
  }
  return least;
}

bool ScreenPaint::Scroll(State& s, int top, int bottom, int count,
                         const std::vector<CellLook>& target, std::string& out) const {
  if (top < 0 || bottom >= rows_ || top > bottom) return false;
  bool whole = top == 0 && bottom == rows_ - 1;
  if (!whole && !caps_.ChangeScrollRegion.Present()) return false;
  if (caps_.ScrollForward.empty() && !caps_.ParmScrollForward.Present()) return false;
  count = std::min(count, bottom - top + 1);
  // What comes in at the bottom: blanks in the background of the target's
  // bottom right cell, where an erase can give it.
  const CellLook& corner = target[static_cast<std::size_t>(bottom * columns_ + columns_ - 1)];
  SetAttributes(s, MakeLook(' ', 0, corner.Blank() ? corner.Background : 0, 0), out);
  CellLook blank = MakeLook(' ', 0, ErasedBackground(s), 0);
  if (!whole) {
    caps_.ChangeScrollRegion.Append(out, top, bottom);
    s.X = s.Y = -1;
  }
  MoveTo(s, 0, bottom, out);
  if (caps_.ParmScrollForward.Present() && (count > 1 || caps_.ScrollForward.empty()))
    caps_.ParmScrollForward.Append(out, count);
  else
    for (int i = 0; i < count; ++i) out += caps_.ScrollForward;
  if (!whole) {
    caps_.ChangeScrollRegion.Append(out, 0, rows_ - 1);
    s.X = s.Y = -1;
  }
  // The rows lie one after another: the ones that stay move in one.
  auto row = [&](int y) { return s.Shown.begin() + y * columns_; };
  std::copy(row(top + count), row(bottom + 1), row(top));
  std::fill(row(bottom + 1 - count), row(bottom + 1), blank);
  return true;
}

// Writing the bottom right cell would scroll a terminal whose margin wraps
// at once: it is written one to the left, and what belongs there is inserted
// before it, which pushes it into the last column. A terminal that cannot
// insert keeps what it had there.
void ScreenPaint::PaintBottomRight(State& s, const CellLook* want, CellLook* shown,
                                   std::string& out) const {
  int x = columns_ - 1, y = rows_ - 1;
  bool insert_mode = !caps_.EnterInsertMode.empty() && !caps_.ExitInsertMode.empty();
  if (x < 1 || (caps_.InsertCharacter.empty() && !insert_mode)) return;
  MoveTo(s, x - 1, y, out);
  SetAttributes(s, want[x], out);
  AppendUtf8(out, caps_.Glyphs[want[x].Char]);
  s.X = x;
  MoveTo(s, x - 1, y, out);
  const CellLook& left = shown[x - 1];
  if (!caps_.InsertCharacter.empty()) out += caps_.InsertCharacter;
  SetAttributes(s, left, out);
  if (caps_.InsertCharacter.empty()) out += caps_.EnterInsertMode;
  AppendUtf8(out, caps_.Glyphs[left.Char]);
  if (caps_.InsertCharacter.empty()) out += caps_.ExitInsertMode;
  shown[x] = want[x];
  s.X = x;
}

void ScreenPaint::MoveTo(State& s, int x, int y, std::string& out) const {
  if (s.X == x && s.Y == y) return;
  enum class Way { Address, Return, Right, Column, Gap, Row, NextRow };
  Way way = Way::Address;
  std::size_t best = caps_.CursorAddress.Length(y, x);
  auto consider = [&](Way w, std::size_t length) {
    if (length > 0 && length < best) {
      best = length;
      way = w;
    }
  };
  if (s.X >= 0 && s.Y >= 0) {
    if (s.Y == y) {
      if (x == 0) consider(Way::Return, caps_.CarriageReturn.size());
      if (x > s.X) consider(Way::Right, caps_.ParmRight.Length(x - s.X));
      consider(Way::Column, caps_.ColumnAddress.Length(x));
      // The cells in between written again, when they show what they would
      // be written with.
      int gap = x - s.X;
      if (gap > 0 && gap <= kLongestGapRewritten && static_cast<std::size_t>(gap) < best &&
          s.AttributesKnown) {
        const CellLook& now = s.Attributes;
        bool fits = true;
        for (int g = s.X; g < x && fits; ++g) {
          const CellLook& cell = s.Shown[static_cast<std::size_t>(y * columns_ + g)];
          fits = caps_.Glyphs[cell.Char] < 0x80 && cell.Background == now.Background &&
                 (cell.Blank() ? !(now.Flags & CellLook::kReverse)
                               : cell.Foreground == now.Foreground && cell.Flags == now.Flags);
        }
        if (fits) consider(Way::Gap, static_cast<std::size_t>(gap));
      }
    } else if (x == s.X) {
      consider(Way::Row, caps_.RowAddress.Length(y));
    }
    if (y == s.Y + 1 && x == 0 && !caps_.CarriageReturn.empty() && !caps_.CursorDown.empty())
      consider(Way::NextRow, caps_.CarriageReturn.size() + caps_.CursorDown.size());
  }
  switch (way) {
    case Way::Address:
      caps_.CursorAddress.Append(out, y, x);
      break;
    case Way::Return:
      out += caps_.CarriageReturn;
      break;
    case Way::Right:
      caps_.ParmRight.Append(out, x - s.X);
      break;
    case Way::Column:
      caps_.ColumnAddress.Append(out, x);
      break;
    case Way::Gap:
      for (int g = s.X; g < x; ++g)
        out += static_cast<char>(
            caps_.Glyphs[s.Shown[static_cast<std::size_t>(y * columns_ + g)].Char]);
      break;
    case Way::Row:
      caps_.RowAddress.Append(out, y);
      break;
    case Way::NextRow:
      out += caps_.CarriageReturn;
      out += caps_.CursorDown;
      break;
  }
  s.X = x;
  s.Y = y;
}

// What SetAttributes would find nothing to do for.
bool ScreenPaint::AttributesInForce(const State& s, const CellLook& want) const {
  if (!s.AttributesKnown) return false;
  const CellLook& now = s.Attributes;
  uint8_t bg = caps_.Colour ? want.Background : 0;
  // A blank shows only its background, and reverse video would show it.
  if (want.Blank()) return now.Background == bg && !(now.Flags & CellLook::kReverse);
  uint8_t fg = caps_.Colour ? want.Foreground : 0;
  return now.Foreground == fg && now.Background == bg && now.Flags == want.Flags;
}

void ScreenPaint::SetAttributes(State& s, const CellLook& want, std::string& out) const {
  CellLook& now = s.Attributes;
  uint8_t fg = want.Foreground, bg = want.Background, flags = want.Flags;
  bool blank = want.Blank();
  if (blank && s.AttributesKnown) {
    // A blank shows none of these: what is in force may stay.
    fg = now.Foreground;
    flags = now.Flags & (CellLook::kBold | CellLook::kBlink);
  }
  if (!caps_.Colour) fg = bg = 0;
  bool reset = !s.AttributesKnown || (now.Flags & ~flags) != 0 ||
               (caps_.Colour && bg == kDefaultBackground && now.Background != kDefaultBackground);
  if (reset) {
    out += caps_.ExitAttributes;
    s.AttributesKnown = true;
    now = CellLook();
    now.Foreground = caps_.Colour ? kDefaultForeground : 0;
    now.Background = caps_.Colour ? kDefaultBackground : 0;
    if (blank) {
      fg = now.Foreground;
      flags = 0;
    }
  }
  uint8_t adding = flags & ~now.Flags;
  if (adding & CellLook::kBold) out += caps_.EnterBold;
  if (adding & CellLook::kBlink) out += caps_.EnterBlink;
  if (adding & CellLook::kReverse) out += caps_.EnterReverse;
  if (caps_.Colour) {
    if (fg != now.Foreground && fg < caps_.SetForeground.size()) out += caps_.SetForeground[fg];
    if (bg != now.Background && bg < caps_.SetBackground.size()) out += caps_.SetBackground[bg];
  }
  now.Foreground = fg;
  now.Background = bg;
  now.Flags = flags;
}

bool ScreenPaint::PaintFrom(State& s, const std::vector<CellLook>& target, int cursor_x,
                            int cursor_y, std::string& out, std::size_t longest) const {
  for (int y = 0; y < rows_; ++y) {
    const CellLook* want = &target[static_cast<std::size_t>(y * columns_)];
    CellLook* shown = &s.Shown[static_cast<std::size_t>(y * columns_)];
    // Most rows are as shown: one comparison of the whole row tells.
    if (std::memcmp(shown, want, sizeof(CellLook) * static_cast<std::size_t>(columns_)) == 0)
      continue;
    int first = 0;
    while (first < columns_ && shown[first] == want[first]) ++first;
    if (first == columns_) continue;
    RowEnd row = RowEndOf(shown, want, first);
    int end = row.End;
    const CellLook tail = want[columns_ - 1];
    for (int x = first; x < end; ++x) {
      if (shown[x] == want[x]) continue;
      if (!caps_.AutoMarginNoGlitch && y == rows_ - 1 && x == columns_ - 1) {
        PaintBottomRight(s, want, shown, out);
        if (out.size() > longest) return false;
        continue;
      }
      // A run of cells in one look is written with no move and no change.
      if (s.X != x || s.Y != y) MoveTo(s, x, y, out);
      if (!AttributesInForce(s, want[x])) SetAttributes(s, want[x], out);
      char32_t glyph = caps_.Glyphs[want[x].Char];
      if (glyph < 0x80)
        out += static_cast<char>(glyph);
      else
        AppendUtf8(out, glyph);
      shown[x] = want[x];
      // After the last column the cursor waits to wrap: its place is unknown.
      s.X = x + 1;
      if (s.X >= columns_) s.X = s.Y = -1;
      if (out.size() > longest) return false;
    }
    if (row.Erased) {
      MoveTo(s, end, y, out);
      SetAttributes(s, tail, out);
      out += caps_.ClearToEndOfLine;
      CellLook erased = MakeLook(' ', 0, ErasedBackground(s), 0);
      for (int x = end; x < columns_; ++x) shown[x] = erased;
      if (out.size() > longest) return false;
    }
  }
  if (cursor_x >= 0 && cursor_y >= 0) MoveTo(s, cursor_x, cursor_y, out);
  return out.size() <= longest;
}

}  // namespace console_detail
