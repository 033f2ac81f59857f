// The sysop's terminal: the cells drawn with the sequences of its terminfo
// entry, each byte as its code page 437 glyph, so no control byte of any text
// reaches the terminal. What changed since the last drawing goes out in one
// write. Keys are read by the keyboard from the same descriptor.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console_internal.h"
#include "platform/console/screen_paint.h"
#include "platform/console/terminfo.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/events.h"
#include "platform/runtime/host_write.h"
#include "platform/screen/charset.h"
#include "platform/screen/screen.h"
#include "platform/screen/view.h"
#include "platform/sysop/sysop_messages.h"

namespace {
using console_detail::CellLook;
using console_detail::PaintCaps;
using console_detail::ScreenPaint;
using console_detail::TerminfoExpand;
using console_detail::TerminfoFlag;
using console_detail::TerminfoNumber;
using console_detail::TerminfoPaintCaps;
using console_detail::TerminfoString;

struct TerminalState {
  bool Colour = false;
  bool SixteenColours = false;
  // A colour pair for every combination beside pair 0, as curses counts
  // them: without one to spare black on black is drawn as a blank.
  bool FullPairs = false;
  bool AlternateScreen = false;
  bool FullRedraw = true;
  bool SmallNoted = false;
  int Columns = 80, Rows = 25;  // the terminal's size
  PaintCaps Caps;
  std::string EnterScreen, LeaveScreen, CursorNormal, ExitAttributes;
  std::unique_ptr<ScreenPaint> Paint;
  // Whether the last drawing showed the screen whole from its top left, so
  // that a scroll of the window is a scroll of the terminal's rows.
  bool WholeView = false;
  uint64_t ShownSerial = 0;
  int ShownX = 0, ShownY = 0;
  std::vector<CellLook> Target;
  // The screen's cells each row of Target was last worked out from, so that
  // a drawing looks up again only the rows that changed; a scroll of the
  // window moves these rows as it moves the cells.
  std::vector<ScreenCell> Source = std::vector<ScreenCell>(ScreenColumns * ScreenRows);
  std::array<bool, ScreenRows> SourceKnown{};
  int Scrolled = 0, ScrollTop = 0, ScrollBottom = 0;  // noted since the last drawing
  std::string Out;
  struct sigaction PreviousWinch {};
};
TerminalState g_terminal;

// Read by the signal handlers, so plain static data.
volatile sig_atomic_t g_terminal_active = 0;
volatile sig_atomic_t g_resized = 0;
termios g_saved_termios;
char g_restore[256];
std::size_t g_restore_length = 0;
int g_resize_pipe[2] = {-1, -1};

// For the crash handler, which may only write.
void WriteAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Best effort on a crash: the saved modes, a visible cursor, the normal
// screen.
void PutBackOnCrash() {
  if (!g_terminal_active) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  WriteAll(STDOUT_FILENO, g_restore, g_restore_length);
}

void OnWindowChange(int) {
  int saved = errno;
  g_resized = 1;
  if (g_resize_pipe[1] >= 0) {
    char b = 1;
    (void)!write(g_resize_pipe[1], &b, 1);
  }
  errno = saved;
}

void AppendToRestore(const std::string& s) {
  if (g_restore_length + s.size() >= sizeof g_restore) return;
  std::memcpy(g_restore + g_restore_length, s.data(), s.size());
  g_restore_length += s.size();
}

// PC colour number (blue first) to the terminal's (red first).
short AnsiColour(int pc) {
  // Black, blue, green, cyan, red, magenta, brown, grey in ANSI numbers.
  static constexpr short kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return static_cast<short>(kBase[pc & 7] + (pc & 8));
}

void SetUpColours() {
  g_terminal.Colour = g_terminal.Caps.Colour;
  if (!g_terminal.Colour) return;
  int foregrounds = g_terminal.SixteenColours ? 16 : 8;
  g_terminal.FullPairs = TerminfoNumber("pairs") > foregrounds * 8;
}

// How each attribute byte and each character byte are shown, worked out once:
// the screen is looked up cell by cell at every drawing.
struct LookTables {
  uint8_t Foreground[256], Background[256], Flags[256];
  bool Blanks[256];  // black on black without a pair: the glyph is a blank
  char32_t Glyph[256];
  // The look of a blank and of any other character in each attribute.
  CellLook BlankLook[256], CharLook[256];
};
LookTables g_cell_looks;

void BuildLookTables() {
  g_terminal.SourceKnown.fill(false);
  g_terminal.Scrolled = 0;
  for (int attr = 0; attr < 256; ++attr) {
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    uint8_t flags = (attr & BlinkBit) ? CellLook::kBlink : 0;
    bool blanks = false;
    uint8_t foreground = 0, background = 0;
    if (!g_terminal.Colour) {
      if (fg & 8) flags |= CellLook::kBold;
      if (bg != 0) flags |= CellLook::kReverse;
    } else {
      int colours = g_terminal.SixteenColours ? 16 : 8;
      if (!g_terminal.SixteenColours && (fg & 8)) flags |= CellLook::kBold;
      int f = fg % colours;
      if (!g_terminal.FullPairs && f == 0 && bg == 0) {
        // Without a pair to spare, black on black is drawn as what it shows:
        // a blank (dark grey, in bold black's place, as light grey).
        blanks = fg == 0;
        f = 7;
        flags &= static_cast<uint8_t>(~CellLook::kBold);
      }
      foreground = static_cast<uint8_t>(AnsiColour(f));
      background = static_cast<uint8_t>(AnsiColour(bg));
    }
    g_cell_looks.Foreground[attr] = foreground;
    g_cell_looks.Background[attr] = background;
    g_cell_looks.Flags[attr] = flags;
    g_cell_looks.Blanks[attr] = blanks;
  }
  for (int c = 0; c < 256; ++c) {
    g_cell_looks.Glyph[c] = ShownGlyph(static_cast<uint8_t>(c));
    g_terminal.Caps.Glyphs[c] = g_cell_looks.Glyph[c];
  }
  // Every byte shown as a space is painted as the space itself.
  g_terminal.Caps.Glyphs[' '] = U' ';
  for (int a = 0; a < 256; ++a) {
    g_cell_looks.BlankLook[a] = console_detail::MakeLook(
        ' ', g_cell_looks.Foreground[a], g_cell_looks.Background[a], g_cell_looks.Flags[a]);
    g_cell_looks.CharLook[a] = console_detail::MakeLook(
        'X', g_cell_looks.Foreground[a], g_cell_looks.Background[a], g_cell_looks.Flags[a]);
  }
}

CellLook LookOf(const ScreenCell& cell) {
  uint8_t a = cell.Attr;
  if (g_cell_looks.Blanks[a] || g_cell_looks.Glyph[cell.Char] == U' ')
    return g_cell_looks.BlankLook[a];
  CellLook look = g_cell_looks.CharLook[a];
  look.Char = cell.Char;
  return look;
}

// The window's rows top..bottom scrolled up since the last drawing: the rows
// of Target and Source that stayed on the screen move with them.
void MoveRowsScrolled() {
  int top = g_terminal.ScrollTop - 1, bottom = g_terminal.ScrollBottom - 1;
  int count = std::min(g_terminal.Scrolled, bottom - top + 1);
  g_terminal.Scrolled = 0;
  // The rows lie one after another, so they move in one; Target's cells
  // beyond the screen's columns are the same blanks in every row.
  int moved = bottom + 1 - top - count;
  auto move_rows = [&](auto& cells, int width) {
    auto row = [&](int y) { return cells.begin() + static_cast<std::ptrdiff_t>(y) * width; };
    std::copy(row(top + count), row(top + count + moved), row(top));
  };
  move_rows(g_terminal.Source, ScreenColumns);
  move_rows(g_terminal.Target, g_terminal.Columns);
  std::copy_n(g_terminal.SourceKnown.begin() + top + count, moved,
              g_terminal.SourceKnown.begin() + top);
  for (int y = std::max(top, bottom - count + 1); y <= bottom; ++y)
    g_terminal.SourceKnown[y] = false;
}

void WriteOut() {
  WriteAllTo(STDOUT_FILENO, g_terminal.Out);
  g_terminal.Out.clear();
}

void ReadSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    g_terminal.Rows = size.ws_row;
    g_terminal.Columns = size.ws_col;
  } else {
    g_terminal.Rows = TerminfoNumber("lines") > 0 ? TerminfoNumber("lines") : ScreenRows;
    g_terminal.Columns = TerminfoNumber("cols") > 0 ? TerminfoNumber("cols") : ScreenColumns;
  }
  g_terminal.Paint = std::make_unique<console_detail::ScreenPaint>(
      g_terminal.Caps, g_terminal.Columns, g_terminal.Rows);
  g_terminal.FullRedraw = true;
}

}  // namespace

namespace console_detail {
// A terminal smaller than the screen works, but the sysop should know why
// part of it is out of sight; said once, after the screen has ended.
void TerminalNoteSize() {
  if (g_terminal.SmallNoted ||
      (g_terminal.Rows >= ScreenRows && g_terminal.Columns >= ScreenColumns))
    return;
  g_terminal.SmallNoted = true;
  SysopMessage("zorbelix: the terminal was " + std::to_string(g_terminal.Columns) + "x" +
               std::to_string(g_terminal.Rows) + ", smaller than the door's " +
               std::to_string(ScreenColumns) + "x" + std::to_string(ScreenRows) +
               " screen: the view followed the cursor");
}
}  // namespace console_detail

namespace {

void ApplyResize() {
  g_resized = 0;
  char buffer[64];
  while (g_resize_pipe[0] >= 0 && read(g_resize_pipe[0], buffer, sizeof buffer) > 0) {
  }
  ReadSize();
  console_detail::TerminalNoteSize();
}

void OnResizeReadable(int) { console_detail::TerminalFlush(); }

void InstallHandlers() {
  AddCrashHook(PutBackOnCrash);
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  if (g_resize_pipe[0] < 0 && pipe2(g_resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    g_resize_pipe[0] = g_resize_pipe[1] = -1;
  sa.sa_handler = OnWindowChange;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &g_terminal.PreviousWinch);
  if (g_resize_pipe[0] >= 0) WatchDescriptor(g_resize_pipe[0], OnResizeReadable);
}

void RemoveHandlers() {
  sigaction(SIGWINCH, &g_terminal.PreviousWinch, nullptr);
  RemoveCrashHook(PutBackOnCrash);
  if (g_resize_pipe[0] >= 0) {
    UnwatchDescriptor(g_resize_pipe[0]);
    close(g_resize_pipe[0]);
    close(g_resize_pipe[1]);
    g_resize_pipe[0] = g_resize_pipe[1] = -1;
  }
}

// TERM as it may be shown in a message: control bytes would act on the
// sysop's terminal, so they are shown as '?'; a long value is cut.
std::string TermForMessage(const char* term) {
  std::string text = std::string("TERM=") + std::string(term).substr(0, 40);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}
}  // namespace

namespace console_detail {
bool TerminalStart(std::string& why) {
  if (g_terminal_active) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why = "TERM is not set";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
    why = "standard input is not a terminal";
    return false;
  }
  g_terminal = TerminalState();
  if (!TerminfoLoad(term, STDOUT_FILENO)) {
    why = TermForMessage(term) + " is not a known terminal type";
    return false;
  }
  if (TerminfoString("cup").empty()) {
    // A terminal that cannot place the cursor cannot show a screen; nothing
    // has been sent to it.
    why = TermForMessage(term) + " cannot place the cursor";
    TerminfoUnload();
    return false;
  }
  g_terminal.Caps = TerminfoPaintCaps();
  g_terminal.SixteenColours = TerminfoNumber("colors") >= 16 && TerminfoNumber("pairs") > 16 * 8;
  SetUpColours();
  BuildLookTables();
  g_terminal.EnterScreen = TerminfoString("smcup");
  g_terminal.LeaveScreen = TerminfoString("rmcup");
  g_terminal.CursorNormal = TerminfoString("cnorm");
  g_terminal.ExitAttributes = g_terminal.Caps.ExitAttributes;
  g_terminal.AlternateScreen = !g_terminal.EnterScreen.empty();
  ReadSize();

  // Raw keys, no echo, CR as it comes; output is left as the terminal had it
  // but for tabs, which the painter never sends.
  termios raw = g_saved_termios;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL);
  raw.c_oflag &= ~static_cast<tcflag_t>(TABDLY);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);

  g_restore_length = 0;
  AppendToRestore(g_terminal.ExitAttributes);
  AppendToRestore(g_terminal.CursorNormal);
  AppendToRestore(g_terminal.LeaveScreen);
  g_terminal_active = 1;
  InstallHandlers();
  g_terminal.Out = g_terminal.EnterScreen;
  TerminalFlush();
  return true;
}

void TerminalFlush() {
  if (!g_terminal_active) return;
  if (g_resized) ApplyResize();
  uint64_t serial = ScreenChangeSerial();
  int cx = ScreenCursorX(), cy = ScreenCursorY();
  if (!g_terminal.FullRedraw && serial == g_terminal.ShownSerial && cx == g_terminal.ShownX &&
      cy == g_terminal.ShownY) {
    if (!g_terminal.Out.empty()) WriteOut();
    return;
  }

  ScreenView view = ViewFor(cx, cy, g_terminal.Columns, g_terminal.Rows);
  int rows = view.Rows + (view.StatusPinned ? 1 : 0);
  bool whole =
      view.Left == 1 && view.Top == 1 && view.Columns == ScreenColumns && rows == ScreenRows;
  if (g_terminal.FullRedraw) {
    g_terminal.Paint->Forget();
  } else if (!whole || !g_terminal.WholeView) {
    // The scrolls noted were of screen rows that the terminal's rows do not
    // stand for one to one: painted in place instead.
    g_terminal.Paint->IgnoreScrolls();
  }
  // The terminal's cells beyond the view are blank in the terminal's own
  // colours, as before the door started; after a resize the rows are of
  // another width even where the cells are as many.
  std::size_t size = static_cast<std::size_t>(g_terminal.Columns * g_terminal.Rows);
  if (g_terminal.FullRedraw || g_terminal.Target.size() != size || !whole ||
      !g_terminal.WholeView) {
    g_terminal.Target.assign(
        size, g_terminal.Caps.Colour
                  ? console_detail::MakeLook(' ', 0, console_detail::kDefaultBackground, 0)
                  : LookOf(ScreenCell()));
    g_terminal.SourceKnown.fill(false);
    g_terminal.Scrolled = 0;
  }
  const ScreenCell* cells = ScreenCells();
  if (whole) {
    if (g_terminal.Scrolled > 0) MoveRowsScrolled();
    for (int y = 0; y < ScreenRows; ++y) {
      const ScreenCell* from = cells + y * ScreenColumns;
      ScreenCell* kept = &g_terminal.Source[static_cast<std::size_t>(y * ScreenColumns)];
      if (g_terminal.SourceKnown[y] &&
          std::memcmp(kept, from, sizeof(ScreenCell) * ScreenColumns) == 0)
        continue;
      CellLook* to = &g_terminal.Target[static_cast<std::size_t>(y * g_terminal.Columns)];
      // A row mostly ends in a run of one cell, blanks: looked up once.
      int end = StartOfClosingRun(from, 0, ScreenColumns);
      for (int x = 0; x < end; ++x) to[x] = LookOf(from[x]);
      std::fill(to + end, to + ScreenColumns, LookOf(from[ScreenColumns - 1]));
      std::copy(from, from + ScreenColumns, kept);
      g_terminal.SourceKnown[y] = true;
    }
  } else {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < view.Columns; ++x) {
        int column = 0, row = 0;
        ScreenCellAt(view, x, y, column, row);
        g_terminal.Target[static_cast<std::size_t>(y * g_terminal.Columns + x)] =
            LookOf(cells[(row - 1) * ScreenColumns + (column - 1)]);
      }
  }
  int x = -1, y = -1;
  if (!TerminalPlace(view, cx, cy, x, y)) x = y = -1;
  g_terminal.Paint->Paint(g_terminal.Target, x, y, g_terminal.Out);
  WriteOut();
  g_terminal.FullRedraw = false;
  g_terminal.WholeView = whole;
  g_terminal.ShownSerial = serial;
  g_terminal.ShownX = cx;
  g_terminal.ShownY = cy;
}

void TerminalNoteScroll(int top, int bottom) {
  if (!g_terminal_active || !g_terminal.Paint) return;
  g_terminal.Paint->NoteScrolled(top - 1, bottom - 1, 1);
  // Target's rows are the screen's while the drawings show it whole: they
  // scroll with it, at the next drawing, by as many rows as the window did.
  bool rows_are_screen_rows =
      g_terminal.WholeView && !g_terminal.FullRedraw &&
      g_terminal.Target.size() == static_cast<std::size_t>(g_terminal.Columns * g_terminal.Rows);
  bool same_region = g_terminal.Scrolled == 0 ||
                     (top == g_terminal.ScrollTop && bottom == g_terminal.ScrollBottom);
  if (!rows_are_screen_rows || !same_region || top < 1 || bottom > ScreenRows || top >= bottom) {
    g_terminal.SourceKnown.fill(false);
    g_terminal.Scrolled = 0;
    return;
  }
  g_terminal.ScrollTop = top;
  g_terminal.ScrollBottom = bottom;
  ++g_terminal.Scrolled;
}

void TerminalStop(LastScreen last) {
  if (!g_terminal_active) return;
  // Without an alternate screen what was drawn simply stays up.
  if (!g_terminal.AlternateScreen) TerminalFlush();
  RemoveHandlers();
  if (!g_terminal.AlternateScreen)
    g_terminal.Caps.CursorAddress.Append(g_terminal.Out, g_terminal.Rows - 1, 0);
  g_terminal.Out += g_terminal.ExitAttributes;
  g_terminal.Out += g_terminal.CursorNormal;
  g_terminal.Out += g_terminal.LeaveScreen;
  WriteOut();
  // Output that never drains (a terminal stopped until a termination came)
  // is not waited for.
  tcsetattr(STDIN_FILENO, HeldTheEnd(STDOUT_FILENO) ? TCSANOW : TCSADRAIN, &g_saved_termios);
  g_terminal_active = 0;
  g_terminal.Paint.reset();
  TerminfoUnload();
  if (last == LastScreen::Print && g_terminal.AlternateScreen)
    WriteAllTo(STDOUT_FILENO, LastScreenText(g_terminal.SixteenColours));
}

bool TerminalHasColour() { return g_terminal_active && g_terminal.Colour; }

void ResetTerminal() {
  TerminalStop(LastScreen::Drop);
  g_terminal = TerminalState();
  g_cell_looks = LookTables{};
  g_resized = 0;
  g_restore_length = 0;
  g_saved_termios = termios{};
}
}  // namespace console_detail
