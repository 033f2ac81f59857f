// Start, end and the renderer in use: decided once, from the setting and
// whether there is a terminal to draw on.
#include "platform/console/console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/config/config.h"
#include "platform/console/console_internal.h"
#include "platform/runtime/cp437.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {
// Output is drawn in runs: after this many cells, or when this much real time
// has passed since the last drawing, whichever comes first.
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
int g_cells_since_flush = 0;
int64_t g_last_flush_ms = 0;

int64_t RealMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void StopTerminal(console_detail::LastScreen last) {
  if (g_renderer != ConsoleRenderer::Terminal) return;
  console_detail::KeyboardStopTerminal();
  console_detail::TerminalStop(last);
  g_renderer = ConsoleRenderer::Headless;
}
}  // namespace

namespace console_detail {
void NoteCellWritten() {
  if (g_renderer != ConsoleRenderer::Terminal) return;
  if (++g_cells_since_flush % kCheckEveryCells != 0) return;
  if (g_cells_since_flush >= kFlushCells || RealMs() - g_last_flush_ms >= kFlushIntervalMs)
    ConsoleFlush();
}
}  // namespace console_detail

void ConsoleStart() {
  if (g_started) return;
  g_started = true;
  // A BBS starts doors without a terminal: then nothing is drawn, whatever
  // the setting asks for.
  if (Config().Screen == ScreenSetting::None || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return;
  if (!console_detail::TerminalStart()) return;
  g_renderer = ConsoleRenderer::Terminal;
  g_last_flush_ms = RealMs();
  console_detail::KeyboardUseTerminal(STDIN_FILENO, std::getenv("TERM"));
  AddBeforeWaitHook(ConsoleFlush);
  AddPlatformExitHook(ConsoleShutdown);
}

ConsoleRenderer ActiveRenderer() { return g_renderer; }

void ConsoleFlush() {
  if (g_renderer != ConsoleRenderer::Terminal) return;
  console_detail::TerminalFlush();
  g_cells_since_flush = 0;
  g_last_flush_ms = RealMs();
}

void ConsoleReportLine(const PString& line) {
  // With a terminal the line is on the screen already.
  if (g_renderer == ConsoleRenderer::Terminal) return;
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) AppendUtf8(text, Cp437Glyph(line[i]));
  text += '\n';
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

void ConsoleShutdown() { StopTerminal(console_detail::LastScreen::Print); }

void DetectDisplay(int16_t& kind, int16_t& mode) {
  if (g_renderer != ConsoleRenderer::Terminal) {
    kind = mode = kNotDetected;
  } else if (console_detail::TerminalHasColour()) {
    kind = kAdapterVga;
    mode = kModeVgaHigh;
  } else {
    kind = kAdapterMono;
    mode = kModeMono;
  }
}

void DelayMs(unsigned ms) { SleepMs(static_cast<int>(ms)); }

void ResetConsole() {
  StopTerminal(console_detail::LastScreen::Drop);
  g_started = false;
  g_cells_since_flush = 0;
  g_last_flush_ms = 0;
  console_detail::ResetCells();
  console_detail::ResetKeyboard();
}
