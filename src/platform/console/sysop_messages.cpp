// Messages for the sysop: held while a screen is up, so that none is drawn
// over the game, and written to standard error once the screen has ended.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/console/charset.h"
#include "platform/console/console.h"
#include "platform/console/console_internal.h"
#include "platform/console/sysop_log.h"
#include "platform/runtime/events.h"

namespace {
// Messages waiting for the screen to end, at most; a run that keeps failing
// in new ways must not grow without bound.
constexpr std::size_t kHeldLimit = 100;
// Messages remembered so that each is said once.
constexpr std::size_t kRemembered = 1000;
// Lines kept for the system log, should nothing else reach the sysop.
constexpr std::size_t kSaidKept = 100;

struct SysopMessages {
  std::vector<std::string> Lines;  // CP437, as given, each once
  std::size_t Written = 0;         // how many of them are out already
  std::size_t Dropped = 0;
};
SysopMessages g_messages;
std::vector<std::string> g_said_for_the_sysop;
// The file (a pipe nobody reads, a stopped terminal) that held a write
// until a termination came; it would hold the door's end as well, so no
// descriptor on it is written again.
struct HeldFile {
  bool Held = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};
HeldFile g_held_the_end;

bool SameFileAs(int fd, const HeldFile& file) {
  struct stat st {};
  return file.Held && fstat(fd, &st) == 0 && st.st_dev == file.Device && st.st_ino == file.Inode;
}

void WriteLine(std::string_view cp437) {
  std::string text;
  console_detail::AppendShown(text, cp437);
  // Drawn over another node's screen the line would be lost and spoil it:
  // the system log has it instead, unless it is the sysop's log already.
  if (StandardErrorShowsAnotherScreen()) {
    if (SysopLogIn() != SysopLogTarget::Syslog) console_detail::SayToSyslog(text);
    return;
  }
  text += '\n';
  console_detail::WriteAllTo(STDERR_FILENO, text);
}
}  // namespace

void SysopMessage(std::string_view cp437_line) {
  console_detail::NoteSaidForTheSysop(cp437_line);
  if (std::find(g_messages.Lines.begin(), g_messages.Lines.end(), cp437_line) !=
      g_messages.Lines.end())
    return;
  if (ActiveRenderer() == ConsoleRenderer::Headless) {
    console_detail::WriteHeldSysopMessages();
    WriteLine(cp437_line);
    if (g_messages.Lines.size() < kRemembered) g_messages.Lines.emplace_back(cp437_line);
    g_messages.Written = g_messages.Lines.size();
  } else if (g_messages.Lines.size() - g_messages.Written < kHeldLimit) {
    g_messages.Lines.emplace_back(cp437_line);
  } else {
    ++g_messages.Dropped;
  }
}

const std::vector<std::string>& LinesSaidForTheSysop() { return g_said_for_the_sysop; }

namespace console_detail {
void NoteSaidForTheSysop(std::string_view cp437_line) {
  if (g_said_for_the_sysop.size() >= kSaidKept ||
      std::find(g_said_for_the_sysop.begin(), g_said_for_the_sysop.end(), cp437_line) !=
          g_said_for_the_sysop.end())
    return;
  g_said_for_the_sysop.emplace_back(cp437_line);
}

bool HeldTheEnd(int fd) { return SameFileAs(fd, g_held_the_end); }

int WriteAllTo(int fd, std::string_view data) {
  if (HeldTheEnd(fd)) return EINTR;
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      if (TerminationSignal() == 0) continue;
      struct stat st {};
      if (fstat(fd, &st) == 0) g_held_the_end = {true, st.st_dev, st.st_ino};
      InterruptEndsTheCall();
      return EINTR;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void WriteHeldSysopMessages() {
  for (; g_messages.Written < g_messages.Lines.size(); ++g_messages.Written)
    WriteLine(g_messages.Lines[g_messages.Written]);
  if (g_messages.Dropped > 0)
    WriteLine("(" + std::to_string(g_messages.Dropped) + " more messages left out)");
  g_messages.Dropped = 0;
}

void ResetSysopMessages() {
  g_messages = SysopMessages();
  g_said_for_the_sysop.clear();
  g_held_the_end = HeldFile{};
}
}  // namespace console_detail
