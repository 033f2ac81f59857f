#include "platform/sysop/sysop_messages.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/runtime/host_write.h"
#include "platform/runtime/terminal_claim.h"
#include "platform/screen/charset.h"
#include "platform/sysop/sysop_log.h"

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
  bool ScreenUp = false;  // a renderer draws: messages are held
};
SysopMessages g_messages;
std::vector<std::string> g_said_for_the_sysop;

void WriteLine(std::string_view cp437) {
  std::string text;
  AppendShown(text, cp437);
  // Drawn over another node's screen the line would be lost and spoil it:
  // the system log has it instead, unless it is the sysop's log already.
  if (StandardErrorShowsAnotherScreen()) {
    if (SysopLogIn() != SysopLogTarget::Syslog) SayToSyslog(text);
    return;
  }
  text += '\n';
  WriteAllTo(STDERR_FILENO, text);
}
}  // namespace

void SysopMessage(std::string_view cp437_line) {
  NoteSaidForTheSysop(cp437_line);
  if (std::find(g_messages.Lines.begin(), g_messages.Lines.end(), cp437_line) !=
      g_messages.Lines.end())
    return;
  if (!g_messages.ScreenUp) {
    WriteHeldSysopMessages();
    WriteLine(cp437_line);
    if (g_messages.Lines.size() < kRemembered) g_messages.Lines.emplace_back(cp437_line);
    g_messages.Written = g_messages.Lines.size();
  } else if (g_messages.Lines.size() - g_messages.Written < kHeldLimit) {
    g_messages.Lines.emplace_back(cp437_line);
  } else {
    ++g_messages.Dropped;
  }
}

void HoldSysopMessages(bool screen_is_up) { g_messages.ScreenUp = screen_is_up; }

const std::vector<std::string>& LinesSaidForTheSysop() { return g_said_for_the_sysop; }

void NoteSaidForTheSysop(std::string_view cp437_line) {
  if (g_said_for_the_sysop.size() >= kSaidKept ||
      std::find(g_said_for_the_sysop.begin(), g_said_for_the_sysop.end(), cp437_line) !=
          g_said_for_the_sysop.end())
    return;
  g_said_for_the_sysop.emplace_back(cp437_line);
}

void WriteHeldSysopMessages() {
  for (; g_messages.Written < g_messages.Lines.size(); ++g_messages.Written)
    WriteLine(g_messages.Lines[g_messages.Written]);
  if (g_messages.Dropped > 0)
    WriteLine("(" + std::to_string(g_messages.Dropped) + " more messages left out)");
  g_messages.Dropped = 0;
}

bool StandardErrorShowsAnotherScreen() { return TerminalClaimedByAnother(STDERR_FILENO); }

bool SysopCanBeTold() {
  SysopLogTarget log = SysopLogIn();
  if (log == SysopLogTarget::File || log == SysopLogTarget::Syslog) return true;
  return !DescriptorGoesNowhere(STDERR_FILENO) && !StandardErrorShowsAnotherScreen();
}

void ResetSysopMessages() {
  g_messages = SysopMessages();
  g_said_for_the_sysop.clear();
}
