// The painter against a small terminal of the test's own that obeys the
// sequences of the terminfo entries used (the system's xterm, screen-256color,
// vt100, and ansi and cygwin, whose margins wrap at once): after every paint, whatever the screen
// did in between, the terminal must show exactly what was asked, with the cursor where asked.
#include "platform/console/screen_paint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console/terminfo.h"
#include "platform/runtime/cp437.h"

namespace {
using console_detail::CellLook;
using console_detail::kDefaultBackground;
using console_detail::MakeLook;
using console_detail::PaintCaps;
using console_detail::ScreenPaint;

constexpr int kColumns = 80, kRows = 25;
constexpr uint8_t kDefaultForeground = 0xFF;

// What the test's terminal holds in a cell: the glyph it was sent.
struct Seen {
  char32_t Glyph = U' ';
  uint8_t Foreground = 0, Background = 0, Flags = 0;
};

Seen MakeSeen(char32_t glyph, uint8_t foreground, uint8_t background, uint8_t flags) {
  Seen seen;
  seen.Glyph = glyph;
  seen.Background = background;
  if (glyph != U' ' || (flags & CellLook::kReverse)) {
    seen.Foreground = foreground;
    seen.Flags = flags;
  }
  return seen;
}

// An ECMA-48 terminal with the xterm family's sequences, as far as the
// painter may use them, and auto margins with the last-column wait or, for
// the terminals without it, a wrap as soon as the last column is written.
class TestTerminal {
 public:
  TestTerminal(bool back_colour_erase, bool wraps_at_once)
      : bce_(back_colour_erase), wraps_at_once_(wraps_at_once), cells_(kColumns * kRows, Blank()) {}

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = Escape(bytes, i + 1);
      } else if (c == '\r') {
        x_ = 0;
        wrap_ = false;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (c < 0x20) {
        ++i;  // SI and the like: nothing on the screen
      } else {
        char32_t glyph = 0;
        int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        glyph = length == 1 ? c : c & (0x7F >> length);
        for (int k = 1; k < length; ++k)
          glyph = glyph << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        Put(glyph);
        i += static_cast<std::size_t>(length);
      }
    }
  }

  Seen At(int x, int y) const { return cells_[static_cast<std::size_t>(y * kColumns + x)]; }
  int X() const { return x_; }
  int Y() const { return y_; }

 private:
  Seen Blank() const {
    return MakeSeen(U' ', 0, bce_ && bg_ != kDefaultBackground ? bg_ : kDefaultBackground, 0);
  }

  void Put(char32_t glyph) {
    if (wrap_) {
      x_ = 0;
      LineFeed();
    }
    if (insert_) InsertBlanks(1);
    cells_[static_cast<std::size_t>(y_ * kColumns + x_)] = MakeSeen(glyph, fg_, bg_, flags_);
    if (x_ + 1 < kColumns) {
      ++x_;
    } else if (wraps_at_once_) {
      x_ = 0;
      LineFeed();
    } else {
      wrap_ = true;
    }
  }

  void InsertBlanks(int n) {
    auto row = cells_.begin() + y_ * kColumns;
    n = std::min(n, kColumns - x_);
    std::copy_backward(row + x_, row + kColumns - n, row + kColumns);
    std::fill(row + x_, row + x_ + n, Blank());
  }

  void LineFeed() {
    wrap_ = false;
    if (y_ == bottom_)
      ScrollUp(1);
    else if (y_ + 1 < kRows)
      ++y_;
  }

  void ScrollUp(int n) {
    for (int k = 0; k < n; ++k) {
      for (int y = top_; y < bottom_; ++y)
        for (int x = 0; x < kColumns; ++x)
          cells_[static_cast<std::size_t>(y * kColumns + x)] =
              cells_[static_cast<std::size_t>((y + 1) * kColumns + x)];
      for (int x = 0; x < kColumns; ++x)
        cells_[static_cast<std::size_t>(bottom_ * kColumns + x)] = Blank();
    }
  }

  void Erase(int from, int to) {
    for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = Blank();
  }

  std::size_t Escape(const std::string& b, std::size_t i) {
    if (i < b.size() && b[i] == '(') return i + 2;  // a character set: ignored
    if (i >= b.size() || b[i] != '[') return i + 1;
    ++i;
    bool private_mode = i < b.size() && b[i] == '?';
    if (private_mode) ++i;
    std::vector<int> p;
    int n = -1;
    for (; i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';'); ++i) {
      if (b[i] == ';') {
        p.push_back(n);
        n = -1;
      } else {
        n = (n < 0 ? 0 : n * 10) + (b[i] - '0');
      }
    }
    p.push_back(n);
    char final = b[i];
    auto arg = [&](std::size_t k, int fallback) {
      return k < p.size() && p[k] >= 0 ? p[k] : fallback;
    };
    if (private_mode) return i + 1;
    wrap_ = false;
    switch (final) {
      case '@':
        InsertBlanks(arg(0, 1));
        break;
      case 'h':
      case 'l':
        if (arg(0, 0) == 4) insert_ = final == 'h';
        break;
      case 'H':
        y_ = std::min(arg(0, 1), kRows) - 1;
        x_ = std::min(arg(1, 1), kColumns) - 1;
        break;
      case 'G':
        x_ = std::min(arg(0, 1), kColumns) - 1;
        break;
      case 'd':
        y_ = std::min(arg(0, 1), kRows) - 1;
        break;
      case 'C':
        x_ = std::min(x_ + arg(0, 1), kColumns - 1);
        break;
      case 'B':
        y_ = std::min(y_ + arg(0, 1), kRows - 1);
        break;
      case 'K':
        Erase(y_ * kColumns + x_, (y_ + 1) * kColumns);
        break;
      case 'J':
        Erase(arg(0, 0) == 2 ? 0 : y_ * kColumns + x_, kColumns * kRows);
        break;
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, kRows) - 1;
        x_ = y_ = 0;
        break;
      case 'S':
        ScrollUp(arg(0, 1));
        break;
      case 'm':
        for (std::size_t k = 0; k < p.size(); ++k) {
          int v = p[k] < 0 ? 0 : p[k];
          if (v == 0) {
            fg_ = kDefaultForeground;
            bg_ = kDefaultBackground;
            flags_ = 0;
          } else if (v == 1) {
            flags_ |= CellLook::kBold;
          } else if (v == 5) {
            flags_ |= CellLook::kBlink;
          } else if (v == 7) {
            flags_ |= CellLook::kReverse;
          } else if (v >= 30 && v <= 37) {
            fg_ = static_cast<uint8_t>(v - 30);
          } else if (v >= 90 && v <= 97) {
            fg_ = static_cast<uint8_t>(v - 90 + 8);
          } else if (v >= 40 && v <= 47) {
            bg_ = static_cast<uint8_t>(v - 40);
          } else if (v == 39) {
            fg_ = kDefaultForeground;
          } else if (v == 49) {
            bg_ = kDefaultBackground;
          }
        }
        break;
      default:
        ADD_FAILURE() << "the painter sent CSI " << final << ", which this terminal lacks";
    }
    return i + 1;
  }

  bool bce_, wraps_at_once_;
  std::vector<Seen> cells_;
  int x_ = 0, y_ = 0, top_ = 0, bottom_ = kRows - 1;
  bool wrap_ = false, insert_ = false;
  uint8_t fg_ = kDefaultForeground, bg_ = kDefaultBackground, flags_ = 0;
};

// What a person sees of a cell: without colours only the glyph and the
// attributes the terminal has; a blank only by its background.
bool LooksAlike(const Seen& shown, const CellLook& wanted, const PaintCaps& caps) {
  uint8_t flags = wanted.Flags;
  if (caps.EnterBold.empty()) flags &= ~CellLook::kBold;
  if (caps.EnterBlink.empty()) flags &= ~CellLook::kBlink;
  Seen want = MakeSeen(caps.Glyphs[wanted.Char], wanted.Foreground, wanted.Background, flags);
  if (shown.Glyph != want.Glyph || shown.Flags != want.Flags) return false;
  if (!caps.Colour) return true;
  return shown.Background == want.Background && shown.Foreground == want.Foreground;
}

struct Row {
  const char* Term;
  bool Colour;
  bool BackColourErase;
  bool WrapsAtOnce = false;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.Term; }

class ScreenPaintTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(console_detail::TerminfoLoad(GetParam().Term, STDOUT_FILENO))
        << GetParam().Term << " is not in the terminfo database";
    caps_ = console_detail::TerminfoPaintCaps();
    for (int c = 0; c < 256; ++c) caps_.Glyphs[c] = Cp437Glyph(static_cast<uint8_t>(c));
    ASSERT_EQ(caps_.Colour, GetParam().Colour);
    ASSERT_EQ(caps_.BackColourErase, GetParam().BackColourErase);
    ASSERT_EQ(caps_.AutoMarginNoGlitch, !GetParam().WrapsAtOnce);
  }
  void TearDown() override { console_detail::TerminfoUnload(); }

  CellLook RandomCell(std::mt19937& random) {
    // 0xCD is a double line, three bytes of UTF-8.
    static constexpr uint8_t kChars[] = {' ', ' ', ' ', 'a', 'Q', '7', '-', 0xCD};
    uint8_t glyph = kChars[random() % std::size(kChars)];
    int colours = caps_.SetForeground[15].empty() ? 8 : 16;
    uint8_t fg = caps_.Colour ? static_cast<uint8_t>(random() % colours) : 0;
    uint8_t bg = caps_.Colour ? static_cast<uint8_t>(random() % 4 == 0 ? random() % 8 : 0) : 0;
    uint8_t flags = static_cast<uint8_t>(random() % 8 == 0 ? random() % 8 : 0);
    return MakeLook(glyph, fg, bg, flags);
  }

  // The window above the status row scrolled up by one, with `written`
  // random cells at the start of its new bottom row; the painter is told.
  void ScrollWindow(std::vector<CellLook>& target, ScreenPaint& paint, int written,
                    std::mt19937& random) {
    for (int y = 0; y < kRows - 2; ++y)
      std::copy(target.begin() + (y + 1) * kColumns, target.begin() + (y + 2) * kColumns,
                target.begin() + y * kColumns);
    for (int x = 0; x < kColumns; ++x)
      target[static_cast<std::size_t>((kRows - 2) * kColumns + x)] =
          x < written ? RandomCell(random) : MakeLook(' ', 0, 0, 0);
    paint.NoteScrolled(0, kRows - 2, 1);
  }

  PaintCaps caps_;
};

// Screens that change a few cells, scroll the window above the status row
// and write new rows at its bottom, as the door's do; every paint is checked.
TEST_P(ScreenPaintTest, WhatIsPaintedIsWhatIsAsked) {
  std::mt19937 random(15);
  ScreenPaint paint(caps_, kColumns, kRows);
  TestTerminal terminal(caps_.BackColourErase, GetParam().WrapsAtOnce);
  std::vector<CellLook> target(kColumns * kRows, MakeLook(' ', 0, 0, 0));
  for (int step = 0; step < 60; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int kind = step == 0 ? 0 : static_cast<int>(random() % 4);
    if (kind == 0) {
      for (CellLook& cell : target) cell = RandomCell(random);
    } else if (kind == 3) {
      // Rows written again with shorter text: the rest blank in black or
      // in the status line's blue.
      for (int n = 0; n < 4; ++n) {
        int y = static_cast<int>(random() % kRows);
        int end = static_cast<int>(random() % 40);
        uint8_t bg = caps_.Colour && random() % 2 ? 1 : 0;
        for (int x = 0; x < kColumns; ++x)
          target[static_cast<std::size_t>(y * kColumns + x)] =
              x < end ? RandomCell(random) : MakeLook(' ', 0, bg, 0);
      }
    } else if (kind == 1) {
      for (int n = 0; n < 12; ++n) target[random() % target.size()] = RandomCell(random);
    } else {
      int lines = 1 + static_cast<int>(random() % 14);
      for (int k = 0; k < lines; ++k) ScrollWindow(target, paint, 30, random);
    }
    int cx = static_cast<int>(random() % kColumns), cy = static_cast<int>(random() % kRows);
    std::string out;
    paint.Paint(target, cx, cy, out);
    terminal.Feed(out);
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x)
        ASSERT_TRUE(LooksAlike(terminal.At(x, y),
                               target[static_cast<std::size_t>(y * kColumns + x)], caps_))
            << "cell " << x << "," << y;
    EXPECT_EQ(terminal.X(), cx);
    EXPECT_EQ(terminal.Y(), cy);
    // Nothing changed: nothing to send.
    std::string again;
    paint.Paint(target, cx, cy, again);
    EXPECT_EQ(again, "");
  }
}

// After a scroll the painter takes the shorter of scrolling and painting in
// place, and painting in place when it is no longer: the same painter told
// to ignore the scroll gives what painting in place alone costs. Screens
// nearly blank, where in place is the shorter, and full ones.
TEST_P(ScreenPaintTest, AfterAScrollTheShorterWayIsTaken) {
  std::mt19937 random(7);
  ScreenPaint paint(caps_, kColumns, kRows);
  std::vector<CellLook> target(kColumns * kRows, MakeLook(' ', 0, 0, 0));
  int in_place_taken = 0, scrolled_taken = 0;
  for (int step = 0; step < 80; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int written = step % 3 == 0 ? 1 + static_cast<int>(random() % 3) : 30;
    int lines = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < lines; ++k) ScrollWindow(target, paint, written, random);
    if (step % 7 == 0) std::fill(target.begin(), target.end() - kColumns, MakeLook(' ', 0, 0, 0));
    ScreenPaint in_place = paint;
    in_place.IgnoreScrolls();
    std::string out, in_place_out;
    in_place.Paint(target, 0, kRows - 2, in_place_out);
    paint.Paint(target, 0, kRows - 2, out);
    if (in_place_out.size() <= out.size()) {
      EXPECT_EQ(out, in_place_out);
      ++in_place_taken;
    } else {
      ++scrolled_taken;
    }
  }
  EXPECT_GT(in_place_taken, 0);
  if (caps_.ChangeScrollRegion.Present()) {
    EXPECT_GT(scrolled_taken, 0);
  }
}

// A window that scrolls by a few rows costs those rows, not the screen.
TEST_P(ScreenPaintTest, AScrolledWindowCostsItsNewRows) {
  if (!caps_.ChangeScrollRegion.Present()) GTEST_SKIP() << "no scroll region: painted in place";
  ScreenPaint paint(caps_, kColumns, kRows);
  std::vector<CellLook> target(kColumns * kRows, MakeLook(' ', 0, 0, 0));
  for (int y = 0; y < kRows - 1; ++y)
    for (int x = 0; x < 40; ++x)
      target[static_cast<std::size_t>(y * kColumns + x)] =
          MakeLook(static_cast<uint8_t>('A' + (x + y) % 26), 3, 0, 0);
  std::string first;
  paint.Paint(target, 0, 0, first);
  for (int y = 0; y < kRows - 2; ++y)
    std::copy(target.begin() + (y + 1) * kColumns, target.begin() + (y + 2) * kColumns,
              target.begin() + y * kColumns);
  std::fill(target.begin() + (kRows - 2) * kColumns, target.begin() + (kRows - 1) * kColumns,
            MakeLook(' ', 0, 0, 0));
  target[static_cast<std::size_t>((kRows - 2) * kColumns)] = MakeLook('Z', 3, 0, 0);
  paint.NoteScrolled(0, kRows - 2, 1);
  std::string out;
  paint.Paint(target, 1, kRows - 2, out);
  // The scroll region, one line up, the new row: far below a repaint of
  // 24 rows of 40 letters; a terminal without back-colour erase also writes
  // the new row's black blanks.
  EXPECT_LT(out.size(), GetParam().BackColourErase || !caps_.Colour ? 60u : 160u) << out;
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenPaintTest,
                         ::testing::Values(Row{"xterm", true, true},
                                           Row{"screen-256color", true, false},
                                           Row{"vt100", false, false},
                                           Row{"ansi", true, false, true},
                                           Row{"cygwin", true, false, true}),
                         [](const auto& info) {
                           std::string name = info.param.Term;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The templates learnt for cursor moves give what the expander gives, and
// a capability the template cannot follow (zero-padded numbers here) still
// comes out right.
TEST(ParamCapTest, TemplatesAgreeWithTheExpander) {
  ASSERT_TRUE(console_detail::TerminfoLoad("xterm", STDOUT_FILENO));
  struct Case {
    const char* Name;
    std::string Cap;
    int Parameters;
  };
  const Case cases[] = {
      {"cup", "\x1b[%i%p1%d;%p2%dH", 2},      {"swapped", "\x1b[%i%p2%d;%p1%dH", 2},
      {"padded", "\x1b[%p1%02d;%p2%03dH", 2}, {"hpa", "\x1b[%i%p1%dG", 1},
      {"offset", "\x1b[%p1%{32}%+%dX", 1},
  };
  for (const Case& c : cases) {
    console_detail::ParamCap cap(c.Cap, c.Parameters, console_detail::TerminfoExpand);
    for (int a : {0, 1, 7, 24, 79, 100})
      for (int b : {0, 3, 79}) {
        std::string mine;
        cap.Append(mine, a, b);
        EXPECT_EQ(mine, console_detail::TerminfoExpand(c.Cap, a, b))
            << c.Name << " " << a << "," << b;
        EXPECT_EQ(cap.Length(a, b), mine.size()) << c.Name;
      }
  }
  console_detail::TerminfoUnload();
}

}  // namespace
