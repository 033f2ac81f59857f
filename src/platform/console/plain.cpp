#include "platform/console/plain.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/host_write.h"

namespace console_detail {
namespace {
// Output goes out in pieces of about this size while the door writes on.
constexpr std::size_t kWriteAt = 4096;

std::string_view Trimmed(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

void PlainStream::Append(std::string_view cp437) { AppendShownIn(charset_, out_, cp437); }

void PlainStream::EndLine() {
  std::string_view text = Trimmed(line_);
  if (!shown_.empty()) {
    if (StartsWith(text, shown_))
      text.remove_prefix(shown_.size());
    else
      out_ += '\n';  // what was shown has changed since: the line starts again
  }
  Append(text);
  out_ += '\n';
  line_.clear();
  shown_.clear();
}

void PlainStream::Follow(int row) {
  if (row == row_) return;
  if (row > row_) {
    // Down: the line is done, and every row passed on the way is an empty line.
    EndLine();
    for (int r = row_ + 1; r < row; ++r) out_ += '\n';
  } else if (!Trimmed(line_).empty() || !shown_.empty()) {
    // Up: the cursor has left the line; writing goes on on another row.
    EndLine();
  }
  row_ = row;
}

void PlainStream::Put(int column, int row, uint8_t c) {
  if (status_window_) return;
  Follow(row);
  if (line_.size() < static_cast<std::size_t>(column)) line_.resize(column, ' ');
  line_[column - 1] = static_cast<char>(c);
}

void PlainStream::Scroll(int top, int bottom, int cursor_row) {
  if (status_window_) return;
  Follow(cursor_row);
  if (row_ < top || row_ > bottom) return;
  if (row_ > top)
    --row_;
  else
    EndLine();  // a one-row window: the line is gone
}

void PlainStream::Status(std::string_view status_row) {
  std::string_view text = Trimmed(status_row);
  if (text == status_) return;
  status_ = std::string(text);
  if (text.empty()) return;
  if (!shown_.empty()) {
    // A prompt is out: the status line still gets a line of its own.
    out_ += '\n';
    shown_.clear();
  }
  Append(text);
  out_ += '\n';
}

void PlainStream::Window(int top, int cursor_row, std::string_view status_row) {
  if (!status_window_) Follow(cursor_row);
  bool was_status = status_window_;
  status_window_ = top == ScreenRows;
  if (was_status && !status_window_) Status(status_row);
}

void PlainStream::Flush(int cursor_row, std::string_view status_row) {
  if (status_window_) return;
  Follow(cursor_row);
  if (!status_row.empty()) Status(status_row);
  std::string_view text = Trimmed(line_);
  if (StartsWith(text, shown_)) {
    Append(text.substr(shown_.size()));
  } else {
    out_ += '\n';
    Append(text);
  }
  shown_ = std::string(text);
}

void PlainStream::Finish() {
  if (!Trimmed(line_).empty() || !shown_.empty()) EndLine();
}

std::string PlainStream::Take() {
  std::string out;
  out.swap(out_);
  return out;
}

namespace {
struct PlainState {
  bool Active = false;
  bool Broken = false;  // the reader has gone: nothing more is written
  int OutFd = -1;
  PlainStream Stream;
};
PlainState g_plain;

// Read by the signal handler, so plain static data.
volatile sig_atomic_t g_raw_mode = 0;
int g_raw_fd = -1;
termios g_saved_modes;

// Also the crash hook.
void RestoreModes() {
  if (!g_raw_mode) return;
  tcsetattr(g_raw_fd, TCSANOW, &g_saved_modes);
  g_raw_mode = 0;
}

// Keys one by one, unseen and untranslated, Ctrl-C included; output keeps
// its line ends, so the stream's lines stay lines.
void EnterRawMode(int fd) {
  if (!isatty(fd) || tcgetattr(fd, &g_saved_modes) != 0) return;
  termios raw = g_saved_modes;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_fd = fd;
  AddCrashHook(RestoreModes);
  g_raw_mode = 1;
  tcsetattr(fd, TCSANOW, &raw);
}

void LeaveRawMode() {
  if (!g_raw_mode) return;
  RestoreModes();
  RemoveCrashHook(RestoreModes);
}

void WriteOut() {
  std::string text = g_plain.Stream.Take();
  if (g_plain.Broken || text.empty()) return;
  if (WriteAllTo(g_plain.OutFd, text) != 0) g_plain.Broken = true;
}
}  // namespace

void PlainStart(int out_fd, int in_fd) {
  if (g_plain.Active) return;
  g_plain = PlainState();
  g_plain.Active = true;
  g_plain.OutFd = out_fd;
  g_plain.Stream = PlainStream(ActiveCharset());
  EnterRawMode(in_fd);
}

void PlainFlush() {
  if (!g_plain.Active) return;
  std::string status =
      ScreenWindowBottom() < ScreenRows ? ScreenRowText(ScreenRows) : std::string();
  g_plain.Stream.Flush(ScreenCursorY(), status);
  WriteOut();
}

void PlainStop(bool write_the_rest) {
  if (!g_plain.Active) return;
  g_plain.Stream.Finish();
  if (write_the_rest) WriteOut();
  LeaveRawMode();
  g_plain = PlainState();
}

bool PlainActive() { return g_plain.Active; }

void PlainFollow(const ScreenChange& change) {
  if (!g_plain.Active) return;
  switch (change.What) {
    case ScreenChange::Kind::Put:
      g_plain.Stream.Put(change.Column, change.Row, change.Char);
      if (g_plain.Stream.Waiting() >= kWriteAt) WriteOut();
      return;
    case ScreenChange::Kind::Scroll:
      g_plain.Stream.Scroll(change.Top, change.Bottom, change.Row);
      return;
    case ScreenChange::Kind::Window:
      g_plain.Stream.Window(change.Top, change.Row, change.Status);
      return;
  }
}
void ResetPlain() {
  PlainStop(false);
  LeaveRawMode();
  g_plain = PlainState();
  g_raw_fd = -1;
  g_saved_modes = termios{};
}
}  // namespace console_detail
