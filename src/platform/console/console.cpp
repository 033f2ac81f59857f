// Start, end and the renderer in use: decided once, from the setting and
// whether there is a terminal to draw on.
#include "platform/console/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/console/console_internal.h"
#include "platform/console/node_socket.h"
#include "platform/console/plain.h"
#include "platform/line/descriptor_line.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/host_write.h"
#include "platform/runtime/terminal_claim.h"
#include "platform/screen/charset.h"
#include "platform/screen/screen.h"
#include "platform/sysop/sysop_log.h"
#include "platform/sysop/sysop_messages.h"

namespace {
// Output is drawn when the door waits; a long run of output is drawn after
// this many cells, or once its first cell has waited this long, whichever
// comes first.
constexpr int kFlushCells = 4000;
constexpr int kCheckEveryCells = 64;
constexpr int64_t kFlushIntervalMs = 40;

// The BIOS display-adapter codes a detection gives: VGA in its high mode,
// a monochrome adapter, and nothing found.
constexpr int16_t kAdapterVga = 9, kModeVgaHigh = 2;
constexpr int16_t kAdapterMono = 7, kModeMono = 0;
constexpr int16_t kNotDetected = -2;

ConsoleRenderer g_renderer = ConsoleRenderer::Headless;
bool g_started = false;
std::string g_headless_why;
int g_cells_since_flush = 0;
int64_t g_batch_start_ms = 0;  // when the first cell not yet drawn was written
bool g_following_the_screen = false;

// The renderer in use: the screen keeps its record of changes, and the
// sysop's messages are held, while one draws.
void UseRenderer(ConsoleRenderer renderer) {
  g_renderer = renderer;
  // The plain stream follows every put; the terminal draws the cells.
  KeepScreenChanges(renderer == ConsoleRenderer::Headless ? ScreenRecord::None
                    : renderer == ConsoleRenderer::Plain  ? ScreenRecord::Everything
                                                          : ScreenRecord::PutsCounted);
  HoldSysopMessages(renderer != ConsoleRenderer::Headless);
}

// Cells written while the terminal draws: a long run of output is drawn
// after so many cells, or once its first cell has waited so long, looked at
// every so many cells as if they came one by one.
bool CellsWrittenMakeAFlushDue(int cells) {
  if (g_cells_since_flush == 0) g_batch_start_ms = HostMonotonicMs();
  int before = g_cells_since_flush;
  g_cells_since_flush += cells;
  int last_look = g_cells_since_flush / kCheckEveryCells * kCheckEveryCells;
  if (last_look <= before) return false;
  return last_look >= kFlushCells || HostMonotonicMs() - g_batch_start_ms >= kFlushIntervalMs;
}

// Taken off the screen's record as it is followed, whatever way out the
// following takes (a termination while plain lines are written).
struct FollowingTheScreen {
  FollowingTheScreen() { g_following_the_screen = true; }
  ~FollowingTheScreen() {
    g_following_the_screen = false;
    ClearScreenChanges();
  }
};

// How many characters may be put, and nothing else, before one brings a look
// at the clock due: until then the screen's record only counts them.
void DueAtTheNextLook() {
  ScreenChangesDueAfterPuts(
      g_cells_since_flush == 0 ? 1 : kCheckEveryCells - g_cells_since_flush % kCheckEveryCells);
}

// The renderer follows what the screen's writes changed, in order: the plain
// stream every put, scroll and window; the terminal its scrolls and how much
// was written since it last drew.
[[gnu::noinline]] void FollowTheScreenChanges() {
  bool flush_due = false;
  {
    FollowingTheScreen following;
    int puts = ScreenPutsCounted();
    if (puts > 0 && CellsWrittenMakeAFlushDue(puts)) flush_due = true;
    const std::vector<ScreenChange>& changes = ScreenChanges();
    for (std::size_t i = 0; i < changes.size(); ++i) {
      if (g_renderer == ConsoleRenderer::Plain) {
        // A copy: the plain stream may write, and the record grow.
        const ScreenChange change = changes[i];
        console_detail::PlainFollow(change);
        continue;
      }
      // The terminal writes nothing here; a change is only looked at.
      const ScreenChange& change = changes[i];
      if (change.What == ScreenChange::Kind::Scroll)
        console_detail::TerminalNoteScroll(change.Top, change.Bottom);
    }
  }
  if (flush_due)
    ConsoleFlush();
  else
    DueAtTheNextLook();
}

// Called after every write: a headless door, most nodes, keeps no record and
// pays one test.
inline void FollowTheScreen() {
  if (!ScreenChangesDue() || g_following_the_screen) return;
  FollowTheScreenChanges();
}

void StopRenderer(console_detail::LastScreen last) {
  if (g_renderer == ConsoleRenderer::Headless) return;
  FollowTheScreen();
  console_detail::KeyboardStopTerminal();
  if (g_renderer == ConsoleRenderer::Terminal)
    console_detail::TerminalStop(last);
  else
    console_detail::PlainStop(last == console_detail::LastScreen::Print);
  UseRenderer(ConsoleRenderer::Headless);
}

// A caller on the process's own standard input and output: a COM port on
// stdio or on descriptor 0 or 1, or a socket there (inetd hands the caller
// over so, and a port without a setting then takes it). Those descriptors
// carry the caller's bytes, so no screen may be drawn there.
bool StandardIoCarriesALine() {
  if (DescriptorIsASocket(STDIN_FILENO) || DescriptorIsASocket(STDOUT_FILENO)) return true;
  std::string lines[] = {Config().ComPorts[0].Line, Config().ComPorts[1].Line,
                         Config().ComPorts[2].Line, Config().ComPorts[3].Line,
                         Config().HandOver.Line};
  for (const std::string& line : lines) {
    std::string kind = line.substr(0, line.find(','));
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind == "stdio" || kind == "fd:0" || kind == "fd:1") return true;
  }
  return false;
}

void SayOnStandardError(const std::string& line) {
  WriteAllTo(STDERR_FILENO, "zorbelix: " + line + "\n");
}

void StartPlain(bool keys_from_a_terminal) {
  console_detail::PlainStart(STDOUT_FILENO, STDIN_FILENO);
  UseRenderer(ConsoleRenderer::Plain);
  if (fcntl(STDIN_FILENO, F_GETFD) == -1)
    EndKeyboardInput();  // no standard input at all: no keys will ever come
  else if (keys_from_a_terminal)
    console_detail::KeyboardUseTerminal(STDIN_FILENO, std::getenv("TERM"));
  else
    console_detail::KeyboardUseScript(STDIN_FILENO);
}
}  // namespace

namespace {
// The terminal's name as a message gives it.
std::string TerminalName(int fd) {
  const char* name = ttyname(fd);
  return name ? name : "the terminal";
}

// Claims the terminals the console would use; false, with why, when another
// node has one of them.
bool ClaimTheTerminals() {
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    std::string holder;
    if (ClaimTerminal(fd, holder)) continue;
    ReleaseTerminals();
    g_headless_why = "no local screen: " + TerminalName(fd) + " shows the screen of " + holder +
                     ", another node";
    return false;
  }
  return true;
}
}  // namespace

void ConsoleStart(ConsoleFor use) {
  if (g_started) return;
  g_started = true;
  ChooseCharsetFromLocale();
  ScreenSetting setting = Config().Screen;
  if (setting == ScreenSetting::None || StandardIoCarriesALine()) return;
  bool keys_from_a_terminal = isatty(STDIN_FILENO) == 1;
  if (setting == ScreenSetting::Auto && DescriptorGoesNowhere(STDOUT_FILENO)) {
    // Nothing to show; a script that plays the door with its output thrown
    // away still has its keys taken.
    if (use == ConsoleFor::LocalPlay && !keys_from_a_terminal && fcntl(STDIN_FILENO, F_GETFD) != -1)
      console_detail::KeyboardUseScript(STDIN_FILENO);
    return;
  }
  if (setting == ScreenSetting::Auto && use == ConsoleFor::CallersVisit && !isatty(STDOUT_FILENO)) {
    g_headless_why =
        "no local screen: standard output is not a terminal, and a caller's game is not copied "
        "there";
    return;
  }
  if (!ClaimTheTerminals()) return;
  std::string why;
  if (setting != ScreenSetting::Plain) {
    if (!keys_from_a_terminal)
      why = "standard input is not a terminal";
    else if (!isatty(STDOUT_FILENO))
      why = "standard output is not a terminal";
    else if (console_detail::TerminalStart(why)) {
      UseRenderer(ConsoleRenderer::Terminal);
      console_detail::KeyboardUseTerminal(STDIN_FILENO, std::getenv("TERM"));
      AddBeforeWaitHook(ConsoleFlush);
      AddPlatformExitHook(ConsoleShutdown);
      console_detail::TerminalNoteSize();
      return;
    }
    if (setting == ScreenSetting::Terminal) {
      // Asked for the full screen only: rather nothing than a stream.
      ReleaseTerminals();
      SayOnStandardError("no screen is drawn: " + why);
      return;
    }
  }
  StartPlain(keys_from_a_terminal);
  AddBeforeWaitHook(ConsoleFlush);
  AddPlatformExitHook(ConsoleShutdown);
  if (setting == ScreenSetting::Auto) SayOnStandardError("plain lines instead of a screen: " + why);
}

ConsoleRenderer ActiveRenderer() { return g_renderer; }

const std::string& ConsoleHeadlessWhy() { return g_headless_why; }

void ConsoleWindow(int left, int top, int right, int bottom) {
  ScreenWindow(left, top, right, bottom);
  FollowTheScreen();
}

void ConsoleClearWindow() {
  ScreenClearWindow();
  FollowTheScreen();
}

void ConsoleWrite(const PString& text) {
  ScreenWrite(text);
  FollowTheScreen();
}

void ConsoleWriteLn(const PString& text) {
  ScreenWriteLn(text);
  FollowTheScreen();
}

void ConsoleWriteGlyphs(const PString& text) {
  ScreenWriteGlyphs(text);
  FollowTheScreen();
}

void ConsoleLineEnd() {
  ScreenLineEnd();
  FollowTheScreen();
}

void ConsoleDosOutput(uint8_t c) {
  ScreenDosOutput(c);
  FollowTheScreen();
}

void ConsoleFlush() {
  FollowTheScreen();
  if (g_renderer == ConsoleRenderer::Plain) {
    console_detail::PlainFlush();
    return;
  }
  if (g_renderer != ConsoleRenderer::Terminal) return;
  console_detail::TerminalFlush();
  g_cells_since_flush = 0;
  // The characters still counted in the record are drawn now (a flush while
  // the record is followed leaves it to the following).
  if (!g_following_the_screen) ClearScreenChanges();
  DueAtTheNextLook();
}

void ConsoleReportLine(const PString& line) {
  NoteSaidForTheSysop(line.view());
  SysopLog(line.view());
  if (SysopLogIn() == SysopLogTarget::StandardError) return;  // said there already
  // A screen or a stream of lines shows the line already (once is enough:
  // a stream is local play or a script, read where it goes); another node's
  // screen must not have it drawn over it.
  if (g_renderer != ConsoleRenderer::Headless || StandardErrorShowsAnotherScreen()) return;
  std::string text;
  AppendShown(text, line.view());
  text += '\n';
  WriteAllTo(STDERR_FILENO, text);
}

void ConsoleShutdown() {
  StopRenderer(console_detail::LastScreen::Print);
  WriteHeldSysopMessages();
  ReleaseTerminals();
}

void DetectDisplay(int16_t& kind, int16_t& mode) {
  if (g_renderer == ConsoleRenderer::Terminal && console_detail::TerminalHasColour()) {
    kind = kAdapterVga;
    mode = kModeVgaHigh;
  } else if (g_renderer != ConsoleRenderer::Headless) {
    // A terminal without colours, or a stream of plain lines.
    kind = kAdapterMono;
    mode = kModeMono;
  } else {
    kind = mode = kNotDetected;
  }
}

void DelayMs(unsigned ms) { SleepMs(static_cast<int>(ms)); }

void ResetConsole() {
  ResetNodeSocket();
  StopRenderer(console_detail::LastScreen::Drop);
  console_detail::ResetTerminal();
  console_detail::ResetPlain();
  ReleaseTerminals();
  g_started = false;
  g_headless_why.clear();
  g_cells_since_flush = 0;
  g_batch_start_ms = 0;
  g_following_the_screen = false;
  ResetScreen();
  console_detail::ResetKeyboard();
  ResetSysopMessages();
  ResetSysopLog();
  ResetCharset();
}
