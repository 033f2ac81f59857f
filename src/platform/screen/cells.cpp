// The 80 x 25 cells, the text window and the DOS output path. One cursor
// serves both the window service and DOS output, kept in absolute positions.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/runtime/events.h"
#include "platform/screen/ansi.h"
#include "platform/screen/screen.h"

namespace {
// An attribute byte holds the foreground in bits 0 to 2, intensity in bit 3, the background in
// bits 4 to 6 and blink in BlinkBit.
constexpr uint8_t kPowerOnAttribute = 0x07;
constexpr uint8_t kIntensityBit = 0x08;
constexpr uint8_t kBackgroundBits = 0x70;
constexpr int kTabWidth = 8;

// Absolute screen places counted from 1, with all four edges inside the rectangle.
struct Rect {
  int Left, Top, Right, Bottom;
};
constexpr Rect kWholeScreen{1, 1, ScreenColumns, ScreenRows};

// The whole state of the screen, replaced in one go by ResetScreen. Between calls X stays within 1
// to 80 and Y within 1 to 25, which lets the cell writes go without a range check; the cursor may
// still be outside Window after DOS output.
struct CellState {
  ScreenCell Cells[ScreenRows][ScreenColumns];
  Rect Window = kWholeScreen;
  int X = 1, Y = 1;
  int SavedX = 1, SavedY = 1;
  uint8_t Attr = kPowerOnAttribute;
  bool BreakCheck = true;
  AnsiParser Ansi;
  // Goes up when cells are written, filled or loaded, not when the cursor just moves.
  uint64_t Serial = 0;
  // None keeps nothing. PutsCounted counts characters without storing them; other modes store one
  // change for each. Scrolls and window changes are stored in every mode but None.
  ScreenRecord Record = ScreenRecord::None;
  std::vector<ScreenChange> Changes;
  int PutsCounted = 0;
  int PutsDue = 1;
  // Once set, stays set until the changes are cleared.
  bool Due = false;
};
CellState g_screen;

// Takes places from 1 and checks nothing: At(80, 25) is Cells[24][79].
ScreenCell& At(int x, int y) { return g_screen.Cells[y - 1][x - 1]; }

// Out of the way of the cell write, which a headless door does alone.
[[gnu::noinline]] void KeepPut(int x, int y, uint8_t c) {
  ScreenChange put;
  put.Char = c;
  put.Column = x;
  put.Row = y;
  g_screen.Changes.push_back(put);
  g_screen.Due = true;
}

// Writes one cell in the current attribute and leaves the cursor to the caller. When puts are
// counted, the one that reaches PutsDue makes the changes due: with PutsDue at 3, the third.
void Put(int x, int y, uint8_t c) {
  At(x, y) = ScreenCell{c, g_screen.Attr};
  ++g_screen.Serial;
  if (g_screen.Record != ScreenRecord::None) {
    if (g_screen.Record == ScreenRecord::PutsCounted) {
      if (++g_screen.PutsCounted >= g_screen.PutsDue) g_screen.Due = true;
    } else {
      KeepPut(x, y, c);
    }
  }
}

// Counts as one step of Serial however many cells it covers, and adds nothing to Changes.
void Fill(const Rect& r) {
  for (int y = r.Top; y <= r.Bottom; ++y)
    for (int x = r.Left; x <= r.Right; ++x) At(x, y) = ScreenCell{' ', g_screen.Attr};
  ++g_screen.Serial;
}

// Moves the rows of `r` up by one; the freed bottom row gets blanks in the
// current attribute, as the BIOS scroll does.
void ScrollUp(const Rect& r) {
  // Noted before the rows move, with the cursor row as it is at the line feed.
  if (g_screen.Record != ScreenRecord::None) {
    ScreenChange scroll;
    scroll.What = ScreenChange::Kind::Scroll;
    scroll.Row = g_screen.Y;
    scroll.Top = r.Top;
    scroll.Bottom = r.Bottom;
    g_screen.Changes.push_back(scroll);
    g_screen.Due = true;
  }
  if (r.Left == 1 && r.Right == ScreenColumns) {
    // Whole rows lie one after another: one move takes them all.
    std::memmove(&At(1, r.Top), &At(1, r.Top + 1),
                 sizeof(ScreenCell) * ScreenColumns * static_cast<std::size_t>(r.Bottom - r.Top));
  } else {
    // Goes from the top down, so that each row is copied up before it is itself overwritten.
    for (int y = r.Top; y < r.Bottom; ++y)
      std::copy(&At(r.Left, y + 1), &At(r.Right, y + 1) + 1, &At(r.Left, y));
  }
  Fill(Rect{r.Left, r.Bottom, r.Right, r.Bottom});
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// The window service writes inside the window; a cursor that DOS output left
// elsewhere is taken to the nearest place inside it first.
void CursorIntoWindow() {
  // Needed once before a write, not per character: the window's own wrap and line feed keep the
  // cursor inside from then on. With a window of rows 1 to 24, a cursor on row 25 goes to row 24.
  g_screen.X = Clamp(g_screen.X, g_screen.Window.Left, g_screen.Window.Right);
  g_screen.Y = Clamp(g_screen.Y, g_screen.Window.Top, g_screen.Window.Bottom);
}

// Keeps the column; on the window's last row the window scrolls and the cursor stays on that row.
void WindowLineFeed() {
  if (g_screen.Y >= g_screen.Window.Bottom) {
    g_screen.Y = g_screen.Window.Bottom;
    ScrollUp(g_screen.Window);
  } else {
    ++g_screen.Y;
  }
}

// Only CR, LF, BS and BEL act here. A tab or an ESC is put as a cell like any character, since the
// window service neither expands tabs nor reads sequences.
void WindowChar(uint8_t c) {
  switch (c) {
    case '\r':
      g_screen.X = g_screen.Window.Left;
      return;
    case '\n':
      WindowLineFeed();
      return;
    case '\b':
      if (g_screen.X > g_screen.Window.Left) --g_screen.X;
      return;
    case '\a':
      return;
    default:
      break;
  }
  Put(g_screen.X, g_screen.Y, c);
  // The wrap comes at once, not with the next character, so filling the last cell of the window
  // scrolls it.
  if (++g_screen.X > g_screen.Window.Right) {
    g_screen.X = g_screen.Window.Left;
    WindowLineFeed();
  }
}

// --- DOS output: the whole screen, whatever the window ---

void DosLineFeed() {
  if (g_screen.Y >= ScreenRows)
    ScrollUp(kWholeScreen);
  else
    ++g_screen.Y;
}

// A character put at 80,25 ends up on row 24, because the wrap scrolls straight away and leaves
// the cursor at 1,25.
void DosPut(uint8_t c) {
  Put(g_screen.X, g_screen.Y, c);
  if (++g_screen.X > ScreenColumns) {
    g_screen.X = 1;
    DosLineFeed();
  }
}

void DosChar(uint8_t c) {
  switch (c) {
    case '\r':
      g_screen.X = 1;
      return;
    case '\n':
      DosLineFeed();
      return;
    case '\b':
      if (g_screen.X > 1) --g_screen.X;
      return;
    case '\a':
      return;
    case '\t':  // DOS expands a tab to the next multiple of eight columns
      // Puts at least one blank, over whatever was there: from column 3 it fills 3 to 8 and stops
      // at 9. From column 80 the wrap to column 1 ends the loop, as that is a tab stop too.
      do DosPut(' ');
      while ((g_screen.X - 1) % kTabWidth != 0);
      return;
    default:
      DosPut(c);
      return;
  }
}

// ANSI colour order (red first) to the PC's (blue first).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Parameters apply from left to right on the attribute left by the one before. "34;40;1" on 0x07
// gives 0x01, 0x01, then 0x09. 39 and 49 restore one colour and keep intensity and blink; unknown
// numbers are skipped.
void SelectGraphicRendition(const AnsiCommand& s) {
  // ESC [ m alone is a reset, the same as ESC [ 0 m.
  int count = std::max(s.Count, 1);
  for (int i = 0; i < count; ++i) {
    // An empty parameter is stored as -1 and taken as 0, so it resets as well.
    int p = i < s.Count ? std::max(s.Params[i], 0) : 0;
    if (p == 0)
      g_screen.Attr = kPowerOnAttribute;
    else if (p == 1)
      g_screen.Attr |= kIntensityBit;
    else if (p == 5)
      g_screen.Attr |= BlinkBit;
    else if (p == 22)
      g_screen.Attr &= ~kIntensityBit;
    else if (p == 25)
      g_screen.Attr &= ~BlinkBit;
    else if (p >= 30 && p <= 37)
      g_screen.Attr = (g_screen.Attr & ~0x07) | kAnsiToPc[p - 30];
    else if (p == 39)
      g_screen.Attr = (g_screen.Attr & ~0x07) | 0x07;
    else if (p >= 40 && p <= 47)
      g_screen.Attr = (g_screen.Attr & ~kBackgroundBits) | (kAnsiToPc[p - 40] << 4);
    else if (p == 49)
      g_screen.Attr &= ~kBackgroundBits;
  }
}

// Mode 2 also homes the cursor; 0 and 1 leave it where it is and include its cell. The area is no
// rectangle in those two, hence a part row and a block of whole rows. Other modes do nothing.
void EraseInDisplay(int mode) {
  if (mode == 2) {
    Fill(kWholeScreen);
    g_screen.X = g_screen.Y = 1;
  } else if (mode == 0) {
    Fill(Rect{g_screen.X, g_screen.Y, ScreenColumns, g_screen.Y});
    if (g_screen.Y < ScreenRows) Fill(Rect{1, g_screen.Y + 1, ScreenColumns, ScreenRows});
  } else if (mode == 1) {
    if (g_screen.Y > 1) Fill(Rect{1, 1, ScreenColumns, g_screen.Y - 1});
    Fill(Rect{1, g_screen.Y, g_screen.X, g_screen.Y});
  }
}

void EraseInLine(int mode) {
  if (mode == 0)
    Fill(Rect{g_screen.X, g_screen.Y, ScreenColumns, g_screen.Y});
  else if (mode == 1)
    Fill(Rect{1, g_screen.Y, g_screen.X, g_screen.Y});
  else if (mode == 2)
    Fill(Rect{1, g_screen.Y, ScreenColumns, g_screen.Y});
}

void RunSequence(const AnsiCommand& s) {
  if (s.Private) return;
  // A count that is missing, empty or 0 becomes 1. The parser caps values at 9999, so the sums
  // below cannot overflow before they are held to the screen.
  int n = s.Param(0, 1);
  switch (s.Byte) {
    case 'm':
      SelectGraphicRendition(s);
      break;
    case 'A':
      g_screen.Y = std::max(1, g_screen.Y - n);
      break;
    case 'B':
      g_screen.Y = std::min(ScreenRows, g_screen.Y + n);
      break;
    case 'C':
      g_screen.X = std::min(ScreenColumns, g_screen.X + n);
      break;
    case 'D':
      g_screen.X = std::max(1, g_screen.X - n);
      break;
    case 'H':
    case 'f':
      // The row comes first in the sequence: "5;7H" is row 5, column 7.
      g_screen.Y = Clamp(s.Param(0, 1), 1, ScreenRows);
      g_screen.X = Clamp(s.Param(1, 1), 1, ScreenColumns);
      break;
    case 'J':
      // Erase modes default to 0, not to the 1 used for counts.
      EraseInDisplay(s.Param(0, 0));
      break;
    case 'K':
      EraseInLine(s.Param(0, 0));
      break;
    case 's':
      // One saved place, without the attribute. A restore with nothing saved goes to 1,1.
      g_screen.SavedX = g_screen.X;
      g_screen.SavedY = g_screen.Y;
      break;
    case 'u':
      g_screen.X = g_screen.SavedX;
      g_screen.Y = g_screen.SavedY;
      break;
    default:
      break;  // anything else is swallowed
  }
}
}  // namespace

// Row after row from the top left. The pointer stays good across ResetScreen, which assigns into
// the same object.
const ScreenCell* ScreenCells() { return &g_screen.Cells[0][0]; }
// Absolute, unlike CursorColumn and CursorRow, which count from the window's corner.
int ScreenCursorX() { return g_screen.X; }
int ScreenCursorY() { return g_screen.Y; }
int ScreenWindowBottom() { return g_screen.Window.Bottom; }
uint64_t ScreenChangeSerial() { return g_screen.Serial; }

// Going from one recording mode to another keeps what was gathered; only None drops it.
void KeepScreenChanges(ScreenRecord what) {
  g_screen.Record = what;
  if (what == ScreenRecord::None) ClearScreenChanges();
}
// A reference to the live list: later output adds to it and ClearScreenChanges empties it, so take
// what is needed before clearing.
const std::vector<ScreenChange>& ScreenChanges() { return g_screen.Changes; }
int ScreenPutsCounted() { return g_screen.PutsCounted; }
// Also puts the threshold back to 1, so a caller that wants a longer run of puts has to ask for it
// again after each clear.
void ClearScreenChanges() {
  g_screen.Changes.clear();
  g_screen.PutsCounted = 0;
  g_screen.PutsDue = 1;
  g_screen.Due = false;
}
bool ScreenChangesDue() { return g_screen.Due; }
// Puts already counted weigh in: with 5 counted, asking for 4 makes the changes due now, asking
// for 10 waits for five more. A higher threshold does not take back changes already due.
void ScreenChangesDueAfterPuts(int puts) {
  g_screen.PutsDue = puts;
  g_screen.Due = g_screen.Due ||
                 (g_screen.Record == ScreenRecord::PutsCounted && g_screen.PutsCounted >= puts);
}

// The cells are kept as the snapshot has them: character then attribute.
static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, Attr) == 1);
// Cursor column and row, then the window's left, top, right and bottom, one byte each; the 4000
// bytes of cells follow.
constexpr std::size_t kSnapshotHead = 6;

// The current attribute, the saved cursor and a half-read sequence are not part of a snapshot.
std::string ScreenSnapshot() {
  std::string out(ScreenSnapshotBytes, '\0');
  int head[kSnapshotHead] = {g_screen.X,
                             g_screen.Y,
                             g_screen.Window.Left,
                             g_screen.Window.Top,
                             g_screen.Window.Right,
                             g_screen.Window.Bottom};
  for (std::size_t i = 0; i < kSnapshotHead; ++i) out[i] = static_cast<char>(head[i]);
  std::memcpy(out.data() + kSnapshotHead, &g_screen.Cells[0][0], sizeof g_screen.Cells);
  return out;
}

bool LoadScreenSnapshot(std::string_view snapshot) {
  if (snapshot.size() != ScreenSnapshotBytes) return false;
  // By way of uint8_t, so that a byte above 127 does not turn negative where char is signed.
  auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<uint8_t>(snapshot[i])); };
  int x = byte(0), y = byte(1);
  Rect window{byte(2), byte(3), byte(4), byte(5)};
  // Everything is checked before anything is written, so a refused snapshot leaves the screen as
  // it was. A cursor outside the window is accepted, since DOS output can leave it there.
  if (x < 1 || x > ScreenColumns || y < 1 || y > ScreenRows || window.Left < 1 || window.Top < 1 ||
      window.Right > ScreenColumns || window.Bottom > ScreenRows || window.Left > window.Right ||
      window.Top > window.Bottom)
    return false;
  std::memcpy(&g_screen.Cells[0][0], snapshot.data() + kSnapshotHead, sizeof g_screen.Cells);
  g_screen.X = x;
  g_screen.Y = y;
  g_screen.Window = window;
  ++g_screen.Serial;
  return true;
}

// Recording goes back to None and the parser to its start too; a caller that records must turn it
// on again.
void ResetScreen() {
  uint64_t serial = g_screen.Serial;
  g_screen = CellState();
  // A renderer that compares serials must still see the blank screen as new.
  g_screen.Serial = serial + 1;
}

const ScreenCell& ScreenAt(int column, int row) {
  assert(column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows);
  return At(column, row);
}

std::string ScreenRowText(int row) {
  assert(row >= 1 && row <= ScreenRows);
  std::string text(ScreenColumns, ' ');
  for (int x = 1; x <= ScreenColumns; ++x) text[x - 1] = static_cast<char>(At(x, row).Char);
  return text;
}

void ScreenWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right ||
      top > bottom)
    return;
  // Recorded before the switch: Row is the old cursor row, Top the new window's, and Status a copy
  // of row 25 as it stands now.
  if (g_screen.Record != ScreenRecord::None) {
    ScreenChange window;
    window.What = ScreenChange::Kind::Window;
    window.Row = g_screen.Y;
    window.Top = top;
    window.Status = ScreenRowText(ScreenRows);
    g_screen.Changes.push_back(std::move(window));
    g_screen.Due = true;
  }
  g_screen.Window = Rect{left, top, right, bottom};
  g_screen.X = left;
  g_screen.Y = top;
}

void ScreenClearWindow() {
  Fill(g_screen.Window);
  g_screen.X = g_screen.Window.Left;
  g_screen.Y = g_screen.Window.Top;
}

// Can be below 1 or past the window's size when DOS output left the cursor outside: row 3 under a
// window that starts at row 25 reads as -21.
int CursorColumn() { return g_screen.X - g_screen.Window.Left + 1; }
int CursorRow() { return g_screen.Y - g_screen.Window.Top + 1; }

// Places outside the window are refused, not clamped. In a window from column 10 to 30, column 21
// is the last one taken.
void PlaceCursor(int column, int row) {
  int x = g_screen.Window.Left + column - 1;
  int y = g_screen.Window.Top + row - 1;
  if (column < 1 || row < 1 || x > g_screen.Window.Right || y > g_screen.Window.Bottom) return;
  g_screen.X = x;
  g_screen.Y = y;
}

// Foreground, intensity and blink all come from the argument, so a colour without BlinkBit ends
// blinking; just the background stays.
void SetTextColour(uint8_t colour) {
  g_screen.Attr = (g_screen.Attr & kBackgroundBits) | (colour & (0x0F | BlinkBit));
}
// Cut to three bits, so that a bright colour cannot spill into the blink bit.
void SetBackground(uint8_t colour) {
  g_screen.Attr = (g_screen.Attr & ~kBackgroundBits) | ((colour & 0x07) << 4);
}
void SetHighIntensity() { g_screen.Attr |= kIntensityBit; }
uint8_t TextAttribute() { return g_screen.Attr; }
void SetTextAttribute(uint8_t attr) { g_screen.Attr = attr; }
uint8_t StartupAttribute() { return kPowerOnAttribute; }
void SetBreakCheck(bool on) { g_screen.BreakCheck = on; }
bool BreakCheck() { return g_screen.BreakCheck; }

// Output is activity: a door that writes between its key tests is not idling.
void ScreenWrite(const PString& text) {
  NoteActivity();
  CursorIntoWindow();
  for (std::size_t i = 0; i < text.size(); ++i) WindowChar(text[i]);
}

// Every byte becomes a cell, CR, LF and BEL included; wrapping is as in WindowChar.
void ScreenWriteGlyphs(const PString& text) {
  NoteActivity();
  CursorIntoWindow();
  for (std::size_t i = 0; i < text.size(); ++i) {
    Put(g_screen.X, g_screen.Y, text[i]);
    if (++g_screen.X > g_screen.Window.Right) {
      g_screen.X = g_screen.Window.Left;
      WindowLineFeed();
    }
  }
}

// Text that exactly fills a row has already wrapped, so the line end then leaves an empty row.
void ScreenWriteLn(const PString& text) {
  ScreenWrite(text);
  ScreenLineEnd();
}

void ScreenLineEnd() {
  CursorIntoWindow();
  g_screen.X = g_screen.Window.Left;
  WindowLineFeed();
}

void ScreenDosOutput(uint8_t c) {
  NoteActivity();
  // Most of the output: a printable character short of the row's end.
  if (c >= ' ' && g_screen.X < ScreenColumns && g_screen.Ansi.PassesPlain(c)) {
    // No wrap to look for: the column is at most 79 here, so the cursor ends at 80 or before.
    Put(g_screen.X++, g_screen.Y, c);
    return;
  }
  if (g_screen.Ansi.PassesPlain(c)) {
    DosChar(c);
    return;
  }
  // A byte taken here must not go to Feed as well, or a digit would count twice. An ESC, or the
  // byte after it, is not taken and falls through.
  if (g_screen.Ansi.TakesParameterByte(c)) return;
  AnsiOutput out = g_screen.Ansi.Feed(c);
  // Two commands come out when an ESC turns out to start no sequence: the ESC itself, then the
  // byte after it.
  for (int i = 0; i < out.Count; ++i) {
    const AnsiCommand& command = out.Commands[i];
    if (command.What == AnsiCommand::Kind::Sequence)
      RunSequence(command);
    else
      DosChar(command.Byte);
  }
}
