#include "platform/pc/com_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>

#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_stack.h"
#include "platform/pc/machine.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {
constexpr uint8_t kCtrlC = 3;
constexpr int kCtrlCExitCode = 255;  // as the door's own Ctrl-C
constexpr int kRefusedExitCode = 1;

struct ComLine {
  LineSetting Setting;
  std::unique_ptr<Listener> Waiting;
  std::unique_ptr<LineStack> Stack;
};
std::array<ComLine, ComPortCount> g_lines;

std::string SettingName(int com) { return "ZORBELIX_COM" + std::to_string(com); }

// A line on the local screen, and on standard error when there is no screen.
void Say(const std::string& line) {
  ConsoleWriteLn(PString(line));
  ConsoleReportLine(PString(line));
}

[[noreturn]] void Refuse(const std::string& line) {
  Say(line);
  Halt(kRefusedExitCode);
}

// Wakes the wait when a caller knocks; the accept is the wait loop's.
void OnListenerReadable(int) {}

void WaitForCallers() {
  bool any = false;
  for (ComLine& line : g_lines) {
    if (!line.Waiting) continue;
    any = true;
    Say("Waiting for a caller on " + line.Waiting->Address());
    WatchDescriptor(line.Waiting->Fd(), OnListenerReadable);
  }
  if (!any) return;
  int64_t start = ClockMonotonicMs();
  for (;;) {
    bool waiting = false;
    int64_t now = ClockMonotonicMs();
    int64_t next_deadline = -1;
    for (ComLine& line : g_lines) {
      if (!line.Waiting) continue;
      int caller = line.Waiting->Accept();
      if (caller >= 0) {
        UnwatchDescriptor(line.Waiting->Fd());
        line.Waiting.reset();
        line.Stack = std::make_unique<LineStack>(line.Setting, caller, caller, Ownership::Owned);
        continue;
      }
      waiting = true;
      if (line.Setting.WaitSeconds > 0) {
        int64_t deadline = start + line.Setting.WaitSeconds * 1000LL;
        if (now >= deadline)
          Refuse("No caller came to " + line.Waiting->Address() + " within " +
                 std::to_string(line.Setting.WaitSeconds) + " seconds.");
        if (next_deadline < 0 || deadline < next_deadline) next_deadline = deadline;
      }
    }
    if (!waiting) break;
    while (KeyWaiting()) {
      uint8_t key = ReadKey();
      if (key == kCtrlC) Halt(kCtrlCExitCode);
      if (key == 0) ReadKey();  // an extended key's scan code
    }
    int64_t wait = 1000;
    if (next_deadline >= 0 && next_deadline - now < wait) wait = next_deadline - now;
    IdleWait(static_cast<int>(wait));
  }
  // The door starts on a clean screen, as it would without the wait.
  ConsoleClearWindow();
}

bool SameFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A caller who hangs up ends the door at once, as a BBS's SIGHUP does, also
// at the prompts that wait 45 seconds without looking at the carrier.
// A host serial device keeps the line's time itself; a socket or standard
// I/O keeps it only when the setting asks for pace=on.
Pacing PacingFor(const LineSetting& s) {
  return s.Kind == LineKind::Device || s.Pace ? Pacing::Paced : Pacing::Unpaced;
}

void Attach(int com) {
  LineStack& stack = *g_lines[com - 1].Stack;
  stack.Transport().OnFarEndGone(EndAtNextSafePoint);
  AttachLine(com, &stack.Top(), PacingFor(g_lines[com - 1].Setting));
}

bool UsesStandardIo(const LineSetting& s) { return s.Kind == LineKind::StandardIo; }

bool IsSocket(int fd) {
  DescriptorKind kind = KindOfDescriptor(fd);
  return kind == DescriptorKind::TcpSocket || kind == DescriptorKind::LocalSocket;
}
}  // namespace

void StartComLines() {
  for (int com = 1; com <= ComPortCount; ++com) {
    const std::string& text = Config().ComPorts[com - 1].Line;
    if (text.empty()) continue;
    std::string name = SettingName(com) + "=" + text;
    ParsedLineSetting parsed = ParseLineSetting(text);
    if (!parsed.Setting) Refuse(name + ": " + parsed.Problem);
    const LineSetting& s = *parsed.Setting;
    for (int other = 1; other < com; ++other) {
      if (Config().ComPorts[other - 1].Line.empty()) continue;
      const LineSetting& o = g_lines[other - 1].Setting;
      bool same_descriptor = s.Kind == LineKind::Descriptor && o.Kind == LineKind::Descriptor &&
                             s.Descriptor == o.Descriptor;
      if ((UsesStandardIo(s) && UsesStandardIo(o)) || same_descriptor)
        Refuse(name + ": COM" + std::to_string(other) + " uses it already");
    }
    g_lines[com - 1].Setting = s;
  }
  for (int com = 1; com <= ComPortCount; ++com) {
    ComLine& line = g_lines[com - 1];
    const std::string& text = Config().ComPorts[com - 1].Line;
    if (text.empty()) continue;
    std::string problem;
    if (line.Setting.Kind == LineKind::Listen) {
      line.Waiting = Listener::Open(line.Setting, problem);
      if (!line.Waiting) Refuse(SettingName(com) + "=" + text + ": " + problem);
    } else {
      LineOpening opened = OpenLine(line.Setting);
      if (!opened.Stack) Refuse(SettingName(com) + "=" + text + ": " + opened.Problem);
      line.Stack = std::move(opened.Stack);
    }
  }
  WaitForCallers();
  for (int com = 1; com <= ComPortCount; ++com)
    if (g_lines[com - 1].Stack) Attach(com);
  KeepReportsOffTheCallersLine();
}

// Under inetd or on a BBS's pseudo-terminal, standard error is the caller's
// line too; the sysop's messages must not reach the caller.
void KeepReportsOffTheCallersLine() {
  bool standard_io = IsSocket(STDIN_FILENO);  // the caller, unless a setting says otherwise
  for (int com = 1; com <= ComPortCount; ++com) {
    ParsedLineSetting parsed = ParseLineSetting(Config().ComPorts[com - 1].Line);
    if (parsed.Setting && UsesStandardIo(*parsed.Setting)) standard_io = true;
  }
  if (!standard_io) return;
  if (!SameFile(STDERR_FILENO, STDOUT_FILENO) && !SameFile(STDERR_FILENO, STDIN_FILENO)) return;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, STDERR_FILENO);
  close(null);
}

void RequireComLine(int com) {
  if (com < 1 || com > ComPortCount || AttachedLine(com)) return;
  if (IsSocket(STDIN_FILENO)) {
    ComLine& line = g_lines[com - 1];
    line.Setting = LineSetting{};
    line.Setting.Kind = LineKind::StandardIo;
    line.Stack = std::make_unique<LineStack>(line.Setting, STDIN_FILENO, STDOUT_FILENO,
                                             Ownership::Inherited);
    AttachLine(com, &line.Stack->Top(), PacingFor(line.Setting));
    return;
  }
  std::string n = std::to_string(com);
  Refuse("COM" + n + " leads nowhere: set ZORBELIX_COM" + n + " (see docs/serial.md)");
}

void ResetComLines() {
  for (int com = 1; com <= ComPortCount; ++com) {
    ComLine& line = g_lines[com - 1];
    if (line.Stack && AttachedLine(com) == &line.Stack->Top()) AttachLine(com, nullptr);
    if (line.Waiting) UnwatchDescriptor(line.Waiting->Fd());
    line = ComLine{};
  }
}
