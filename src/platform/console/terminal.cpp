// The sysop's terminal: the cells drawn through ncursesw, each byte as its
// code page 437 glyph, so no control byte of any text reaches the terminal.
// Keys are read by the keyboard from the same descriptor, not through curses.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/charset.h"
#include "platform/console/console_internal.h"
#include "platform/console/view.h"
#include "platform/runtime/events.h"

// Functions rather than macros, so that names like erase and clear stay free.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

namespace {
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
// ncurses puts its own handlers on these when they have none; the door's
// (from events.cpp) or the defaults must stay in force.
constexpr int kKeptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int kKeptCount = sizeof kKeptSignals / sizeof kKeptSignals[0];

struct TerminalState {
  SCREEN* Screen = nullptr;
  bool Colour = false;
  bool SixteenColours = false;
  bool FullPairs = false;  // a pair for every combination beside pair 0
  bool AlternateScreen = false;
  bool FullRedraw = true;
  bool SmallNoted = false;
  // What each terminal cell shows (the view never shows more than the screen).
  ScreenCell Shown[ScreenRows][ScreenColumns];
  uint64_t ShownSerial = 0;
  int ShownX = 0, ShownY = 0;
  struct sigaction PreviousWinch {};
};
TerminalState t;

// Read by the signal handlers, so plain static data.
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
termios g_saved_termios;
char g_restore[256];
std::size_t g_restore_length = 0;
int g_resize_pipe[2] = {-1, -1};
struct sigaction g_previous_fatal[kFatalCount];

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
// screen; then the signal goes on to whoever had it before.
void OnFatalSignal(int sig) {
  if (g_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    WriteAll(STDOUT_FILENO, g_restore, g_restore_length);
  }
  for (int i = 0; i < kFatalCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous_fatal[i], nullptr);
  raise(sig);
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

bool Capability(const char* name) {
  char* s = tigetstr(name);
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

void AppendCapability(const char* name) {
  if (!Capability(name)) return;
  const char* s = tigetstr(name);
  std::size_t n = std::strlen(s);
  if (g_restore_length + n >= sizeof g_restore) return;
  std::memcpy(g_restore + g_restore_length, s, n);
  g_restore_length += n;
}

// PC colour number (blue first) to the curses one (red first).
short CursesColour(int pc) {
  static constexpr short kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(kBase[pc & 7] + (pc & 8));
}

void SetUpColours() {
  if (!has_colors() || start_color() != OK) return;
  t.Colour = true;
  t.SixteenColours = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  int foregrounds = t.SixteenColours ? 16 : 8;
  t.FullPairs = COLOR_PAIRS > foregrounds * 8;
  for (int fg = 0; fg < foregrounds; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      int pair = fg * 8 + bg + (t.FullPairs ? 1 : 0);
      if (pair > 0) init_pair(static_cast<short>(pair), CursesColour(fg), CursesColour(bg));
    }
}

void CellLook(const ScreenCell& cell, cchar_t& look) {
  uint8_t c = cell.Char;
  int fg = cell.Attr & 0x0F;
  int bg = (cell.Attr >> 4) & 0x07;
  attr_t attrs = (cell.Attr & BlinkBit) ? A_BLINK : A_NORMAL;
  short pair = 0;
  if (!t.Colour) {
    if (fg & 8) attrs |= A_BOLD;
    if (bg != 0) attrs |= A_REVERSE;
  } else {
    int colours = t.SixteenColours ? 16 : 8;
    if (!t.SixteenColours && (fg & 8)) attrs |= A_BOLD;
    int f = fg % colours;
    if (!t.FullPairs && f == 0 && bg == 0) {
      // Without a pair to spare, black on black is drawn as what it shows:
      // a blank (dark grey, in bold black's place, as light grey).
      if (fg == 0) c = ' ';
      f = 7;
      attrs &= ~A_BOLD;
    }
    pair = static_cast<short>(f * 8 + bg + (t.FullPairs ? 1 : 0));
  }
  wchar_t text[2] = {static_cast<wchar_t>(console_detail::ShownGlyph(c)), L'\0'};
  setcchar(&look, text, attrs, pair, nullptr);
}

}  // namespace

namespace console_detail {
// A terminal smaller than the screen works, but the sysop should know why
// part of it is out of sight; said once, after the screen has ended.
void TerminalNoteSize() {
  if (t.SmallNoted || (LINES >= ScreenRows && COLS >= ScreenColumns)) return;
  t.SmallNoted = true;
  SysopMessage("zorbelix: the terminal was " + std::to_string(COLS) + "x" + std::to_string(LINES) +
               ", smaller than the door's " + std::to_string(ScreenColumns) + "x" +
               std::to_string(ScreenRows) + " screen: the view followed the cursor");
}
}  // namespace console_detail

namespace {

void ApplyResize() {
  g_resized = 0;
  char buffer[64];
  while (g_resize_pipe[0] >= 0 && read(g_resize_pipe[0], buffer, sizeof buffer) > 0) {
  }
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  t.FullRedraw = true;
  console_detail::TerminalNoteSize();
}

void OnResizeReadable(int) { console_detail::TerminalFlush(); }

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_NODEFER;
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &sa, &g_previous_fatal[i]);
  if (g_resize_pipe[0] < 0 && pipe2(g_resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    g_resize_pipe[0] = g_resize_pipe[1] = -1;
  sa.sa_handler = OnWindowChange;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &t.PreviousWinch);
  if (g_resize_pipe[0] >= 0) WatchDescriptor(g_resize_pipe[0], OnResizeReadable);
}

void RemoveHandlers() {
  sigaction(SIGWINCH, &t.PreviousWinch, nullptr);
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &g_previous_fatal[i], nullptr);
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
  if (g_active) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why = "TERM is not set";
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) {
    why = "standard input is not a terminal";
    return false;
  }

  struct sigaction kept[kKeptCount];
  for (int i = 0; i < kKeptCount; ++i) sigaction(kKeptSignals[i], nullptr, &kept[i]);
  t = TerminalState();
  t.Screen = newterm(nullptr, stdout, stdin);
  for (int i = 0; i < kKeptCount; ++i) sigaction(kKeptSignals[i], &kept[i], nullptr);
  if (t.Screen == nullptr) {
    why = TermForMessage(term) + " is not a known terminal type";
    return false;
  }
  set_term(t.Screen);
  if (!Capability("cup")) {
    why = TermForMessage(term) + " cannot place the cursor";
    // A terminal that cannot place the cursor cannot show a screen. Nothing
    // was drawn, so there is nothing for endwin to take back: it would only
    // send a stray carriage return ahead of the plain lines.
    delscreen(t.Screen);
    t.Screen = nullptr;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    return false;
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  SetUpColours();
  t.AlternateScreen = Capability("smcup");

  g_restore_length = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  g_active = 1;
  InstallHandlers();
  TerminalFlush();
  return true;
}

void TerminalFlush() {
  if (!g_active) return;
  if (g_resized) ApplyResize();
  uint64_t serial = ChangeSerial();
  int cx = CursorX(), cy = CursorY();
  if (!t.FullRedraw && serial == t.ShownSerial && cx == t.ShownX && cy == t.ShownY) return;

  ScreenView view = ViewFor(cx, cy, COLS, LINES);
  int rows = view.Rows + (view.StatusPinned ? 1 : 0);
  if (t.FullRedraw) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  const ScreenCell* cells = Cells();
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < view.Columns; ++x) {
      int column = 0, row = 0;
      ScreenCellAt(view, x, y, column, row);
      const ScreenCell& cell = cells[(row - 1) * ScreenColumns + (column - 1)];
      ScreenCell& shown = t.Shown[y][x];
      if (!t.FullRedraw && shown.Char == cell.Char && shown.Attr == cell.Attr) continue;
      cchar_t look;
      CellLook(cell, look);
      mvwadd_wch(stdscr, y, x, &look);
      shown = cell;
    }
  int x = 0, y = 0;
  if (TerminalPlace(view, cx, cy, x, y)) wmove(stdscr, y, x);
  wrefresh(stdscr);
  t.FullRedraw = false;
  t.ShownSerial = serial;
  t.ShownX = cx;
  t.ShownY = cy;
}

void TerminalStop(LastScreen last) {
  if (!g_active) return;
  // Without an alternate screen what curses drew simply stays up.
  if (!t.AlternateScreen) TerminalFlush();
  RemoveHandlers();
  endwin();
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  g_active = 0;
  delscreen(t.Screen);
  t.Screen = nullptr;
  if (last == LastScreen::Print && t.AlternateScreen) {
    std::string text = LastScreenText(t.SixteenColours);
    WriteAll(STDOUT_FILENO, text.data(), text.size());
  }
}

bool TerminalHasColour() { return g_active && t.Colour; }
}  // namespace console_detail
