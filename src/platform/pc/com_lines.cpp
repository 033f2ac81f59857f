/*
 * Opens the lines the configuration gives to the COM ports, and the one a BBS handed over, and
 * attaches them to the board. StartComLines checks all settings, opens the lines and waits until
 * each listening one has its caller, and only then attaches. RequireComLine settles a port that
 * still has no line when it is needed, and ResetComLines takes everything down. They share the
 * table of lines, the hand-over and the hang-up flag. Other functions tell which descriptors
 * belong to a caller and keep standard error off the caller's line.
 */
#include "platform/pc/com_lines.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/descriptor_line.h"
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

// A listening line holds Waiting until its caller comes, and then Stack in its place. The board
// keeps a bare pointer to the top of the stack, so a stack must be detached before it is
// destroyed. Moving a ComLine is harmless to that pointer, since the stack itself stays where it
// is.
struct ComLine {
  LineSetting Setting;
  std::string Name;  // how a message names it: the setting, or where a hand-over came from
  std::unique_ptr<Listener> Waiting;
  std::unique_ptr<LineStack> Stack;
};
std::array<ComLine, ComPortCount> g_lines;
// The line a BBS handed over: opened with the others, attached to the port
// the drop file names once the door opens it.
ComLine g_hand_over;
bool g_caller_hung_up = false;
// Set once standard error leads to /dev/null, so that a second call does not redirect it again and
// lose the kept copy of the caller's side.
bool g_reports_off = false;
// Standard error as found, when it was the caller's line.
int g_callers_side = -1;
// The lowest number the kept copy may get, which leaves the standard descriptors and the ones just
// above them free.
constexpr int kFirstKeptDescriptor = 10;
constexpr int kCallersSideWaitMs = 1000;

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

// Returns when every listening line has its caller, and at once, without clearing the screen, when
// no line listens. Each round tries all listeners, checks their time limits, reads the keys and
// then sleeps. The watch on a listener only cuts that sleep short.
void WaitForCallers() {
  bool any = false;
  for (ComLine& line : g_lines) {
    if (!line.Waiting) continue;
    any = true;
    Say("Waiting for a caller on " + line.Waiting->Address());
    WatchDescriptor(line.Waiting->Fd(), OnListenerReadable);
  }
  if (!any) return;
  // One starting time serves all lines, so their limits run side by side: limits of 30 and 60
  // seconds end 30 and 60 seconds from here, whichever caller comes first.
  int64_t start = ClockMonotonicMs();
  for (;;) {
    bool waiting = false;
    int64_t now = ClockMonotonicMs();
    int64_t next_deadline = -1;
    for (ComLine& line : g_lines) {
      if (!line.Waiting) continue;
      int caller = line.Waiting->Accept();
      if (caller >= 0) {
        // The watch goes by descriptor number, so it is dropped while the listener can still give
        // it.
        UnwatchDescriptor(line.Waiting->Fd());
        line.Waiting.reset();
        line.Stack = std::make_unique<LineStack>(line.Setting, caller, caller, Ownership::Owned);
        continue;
      }
      waiting = true;
      // A limit of 0 waits for ever.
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
    // Sleeps for a second at most, or less when a limit is nearer: with 400 ms left it waits 400
    // ms. The result stays above zero, because a limit already reached at this round's time has
    // been refused above.
    int64_t wait = 1000;
    if (next_deadline >= 0 && next_deadline - now < wait) wait = next_deadline - now;
    IdleWait(static_cast<int>(wait));
  }
  // The door starts on a clean screen, as it would without the wait.
  ConsoleClearWindow();
}

// Compares device and inode, so two numbers for one open socket count as the same. If either
// descriptor cannot be examined the answer is false.
bool SameFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Runs as the transport's callback, so it only leaves a note and asks for the end at the next safe
// point instead of halting in the middle of the line's work.
void FarEndGone() {
  g_caller_hung_up = true;
  EndAtNextSafePoint();
}

// A caller who hangs up ends the door at once, as a BBS's SIGHUP does, also
// at the prompts that wait 45 seconds without looking at the carrier.
// A host serial device keeps the line's time itself; a socket or standard
// I/O keeps it only when the setting asks for pace=on.
Pacing PacingFor(const LineSetting& s) {
  return s.Kind == LineKind::Device || s.Pace ? Pacing::Paced : Pacing::Unpaced;
}

// The port must have a stack by now. The hang-up callback is set first, so that it is in place
// when the board begins to use the line.
void Attach(int com) {
  LineStack& stack = *g_lines[com - 1].Stack;
  stack.Transport().OnFarEndGone(FarEndGone);
  AttachLine(com, &stack.Top(), PacingFor(g_lines[com - 1].Setting));
}

bool UsesStandardIo(const LineSetting& s) { return s.Kind == LineKind::StandardIo; }

// Two lines that would read the same descriptors.
bool SameEnds(const LineSetting& a, const LineSetting& b) {
  if (UsesStandardIo(a) && UsesStandardIo(b)) return true;
  return a.Kind == LineKind::Descriptor && b.Kind == LineKind::Descriptor &&
         a.Descriptor == b.Descriptor;
}

// The descriptors a caller may be on: those the settings and the hand-over
// name, and a socket on standard input (inetd).
std::vector<int> CallersDescriptors() {
  std::vector<int> fds;
  if (DescriptorIsASocket(STDIN_FILENO)) fds = {STDIN_FILENO, STDOUT_FILENO};
  std::vector<std::string> texts = {Config().HandOver.Line};
  for (const ComPortSetting& port : Config().ComPorts) texts.push_back(port.Line);
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    ParsedLineSetting parsed = ParseLineSetting(text);
    // A setting that does not parse is passed over here; StartComLines refuses it with a message
    // afterwards.
    if (!parsed.Setting) continue;
    if (UsesStandardIo(*parsed.Setting)) {
      fds.push_back(STDIN_FILENO);
      fds.push_back(STDOUT_FILENO);
    } else if (parsed.Setting->Kind == LineKind::Descriptor) {
      fds.push_back(parsed.Setting->Descriptor);
    }
  }
  return fds;
}
}  // namespace

// Looks for the same file under another number, as when standard error is a duplicate of the
// caller's socket. An entry that names the descriptor itself does not count.
bool IsOnACallersLine(int fd) {
  for (int caller : CallersDescriptors())
    if (caller != fd && SameFile(fd, caller)) return true;
  return false;
}

// Returns whether reports are now off the caller's line: false when standard error was not on it,
// or when /dev/null could not be opened and nothing was changed.
bool KeepReportsOffTheCallersLine() {
  if (g_reports_off || !IsOnACallersLine(STDERR_FILENO)) return g_reports_off;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return false;
  // The copy has to be made before dup2, which closes what standard error referred to. If it fails
  // the value is -1, and TellTheCallerOnStandardError then returns false.
  g_callers_side = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, kFirstKeptDescriptor);
  dup2(null, STDERR_FILENO);
  close(null);
  g_reports_off = true;
  return true;
}

// True only when the whole line was written. It returns false when no caller's side was kept, when
// the descriptor does not become writable within the wait, or when the write falls short.
bool TellTheCallerOnStandardError(std::string_view line) {
  if (g_callers_side < 0) return false;
  // One short line; a caller who reads nothing does not hold the door.
  pollfd p{g_callers_side, POLLOUT, 0};
  // poll also returns 1 for a hang-up or an error alone, hence the separate look at POLLOUT.
  if (poll(&p, 1, kCallersSideWaitMs) != 1 || (p.revents & POLLOUT) == 0) return false;
  std::string text = std::string(line) + "\r\n";
  return write(g_callers_side, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool DescriptorIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

// A terminal is accepted as it is; a socket must also prove not to be listening, and one that
// cannot be asked is turned down. Pipes and files never count.
bool IsCallersDescriptor(int fd) {
  if (!DescriptorIsOpen(fd)) return false;
  DescriptorKind kind = KindOfDescriptor(fd);
  if (kind == DescriptorKind::Terminal) return true;
  if (kind != DescriptorKind::TcpSocket && kind != DescriptorKind::LocalSocket) return false;
  // A listening socket (a BBS's own, inherited by mistake) has no caller.
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening == 0;
}

// Both descriptors must be open, but the kind is judged by standard input alone. A pipe or file
// there gives false.
bool StandardIoIsACallersLine() {
  DescriptorKind kind = KindOfDescriptor(STDIN_FILENO);
  return fcntl(STDIN_FILENO, F_GETFD) != -1 && fcntl(STDOUT_FILENO, F_GETFD) != -1 &&
         kind != DescriptorKind::Other;
}

bool CallerHungUp() { return g_caller_hung_up; }

std::string ComLineDescription(int com) {
  if (com < 1 || com > ComPortCount || !g_lines[com - 1].Stack) return "no line";
  const ComLine& line = g_lines[com - 1];
  LineStack& stack = *line.Stack;
  const char* far_end = "a pipe or file";
  switch (stack.Transport().Kind()) {
    case DescriptorKind::TcpSocket:
      far_end = "a TCP socket";
      break;
    case DescriptorKind::LocalSocket:
      far_end = "a local socket";
      break;
    case DescriptorKind::Terminal:
      far_end = "a terminal";
      break;
    case DescriptorKind::Other:
      break;
  }
  // A mode given in the setting wins; without one the default follows from the kind of setting and
  // of descriptor.
  TelnetMode telnet =
      line.Setting.Telnet.value_or(DefaultTelnet(line.Setting.Kind, stack.Transport().Kind()));
  const char* telnet_text = telnet == TelnetMode::On    ? "on"
                            : telnet == TelnetMode::Off ? "off"
                                                        : "auto";
  return line.Name + ", " + far_end + ", telnet " + telnet_text +
         (line.Setting.Charset == LineCharset::Utf8 ? ", UTF-8" : "");
}

std::string ComLineCaller(int com) {
  if (com < 1 || com > ComPortCount || !g_lines[com - 1].Stack) return "no line";
  const ComLine& line = g_lines[com - 1];
  const DescriptorLine& transport = line.Stack->Transport();
  switch (transport.Kind()) {
    case DescriptorKind::TcpSocket: {
      sockaddr_storage peer{};
      socklen_t size = sizeof peer;
      char host[INET6_ADDRSTRLEN] = "?";
      int port = 0;
      // When the peer cannot be read the text keeps its starting values and says "telnet from ?:0"
      // or "TCP from ?:0".
      if (getpeername(transport.ReadDescriptor(), reinterpret_cast<sockaddr*>(&peer), &size) == 0) {
        if (peer.ss_family == AF_INET) {
          const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
          inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
          port = ntohs(in->sin_port);
        } else if (peer.ss_family == AF_INET6) {
          const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
          inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
          port = ntohs(in6->sin6_port);
        }
      }
      TelnetMode telnet =
          line.Setting.Telnet.value_or(DefaultTelnet(line.Setting.Kind, transport.Kind()));
      // Only a mode of Off is called TCP; the automatic mode is shown as telnet too.
      return std::string(telnet == TelnetMode::Off ? "TCP" : "telnet") + " from " + host + ":" +
             std::to_string(port);
    }
    case DescriptorKind::LocalSocket:
      return "a socket handed over";
    case DescriptorKind::Terminal:
      // Both are terminals to the transport, so the setting has to tell them apart.
      return line.Setting.Kind == LineKind::Device ? "a serial device" : "a pty";
    case DescriptorKind::Other:
      break;
  }
  return "a pipe or file";
}

// Works in passes: every setting is checked before any line is opened, so a mistake in the last
// one ends the program with no earlier line touched. Any refusal along the way halts.
void StartComLines() {
  KeepReportsOffTheCallersLine();
  for (int com = 1; com <= ComPortCount; ++com) {
    const std::string& text = Config().ComPorts[com - 1].Line;
    if (text.empty()) continue;
    std::string name = SettingName(com) + "=" + text;
    ParsedLineSetting parsed = ParseLineSetting(text);
    if (!parsed.Setting) Refuse(name + ": " + parsed.Problem);
    const LineSetting& s = *parsed.Setting;
    // Comparing with the lower ports is enough, as each pair is met once and their settings are
    // already stored. Ports without a line are skipped, since their entry holds only a default
    // setting.
    for (int other = 1; other < com; ++other) {
      if (Config().ComPorts[other - 1].Line.empty()) continue;
      if (SameEnds(s, g_lines[other - 1].Setting))
        Refuse(name + ": COM" + std::to_string(other) + " uses it already");
    }
    g_lines[com - 1].Setting = s;
    g_lines[com - 1].Name = name;
  }
  if (const HandOverSetting& hand_over = Config().HandOver; !hand_over.Line.empty()) {
    std::string name = hand_over.Origin + " (" + hand_over.Line + ")";
    ParsedLineSetting parsed = ParseLineSetting(hand_over.Line);
    if (!parsed.Setting) Refuse(name + ": " + parsed.Problem);
    // A hand-over brings a caller who is already connected, so a setting that waits for one is
    // refused.
    if (parsed.Setting->Kind == LineKind::Listen) Refuse(name + ": a caller handed over is there");
    for (int com = 1; com <= ComPortCount; ++com)
      if (!Config().ComPorts[com - 1].Line.empty() &&
          SameEnds(*parsed.Setting, g_lines[com - 1].Setting))
        Refuse(name + ": " + SettingName(com) + " uses it already");
    g_hand_over.Setting = *parsed.Setting;
    g_hand_over.Name = name;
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
  // The name doubles as the sign that there is a hand-over. The line is opened here but not
  // attached, because its port is not known until RequireComLine is called.
  if (!g_hand_over.Name.empty()) {
    LineOpening opened = OpenLine(g_hand_over.Setting);
    if (!opened.Stack) Refuse(g_hand_over.Name + ": " + opened.Problem);
    g_hand_over.Stack = std::move(opened.Stack);
  }
  // Attaching comes after the wait, so no line is pumped while another still has no caller. On
  // return each configured port has a stack.
  WaitForCallers();
  for (int com = 1; com <= ComPortCount; ++com)
    if (g_lines[com - 1].Stack) Attach(com);
}

// Tries the sources in order: a line already attached, the handed-over line, a socket on standard
// input. With none of them the program ends with a message. A port number out of range is ignored.
void RequireComLine(int com) {
  if (com < 1 || com > ComPortCount || AttachedLine(com)) return;
  if (g_hand_over.Stack) {
    g_lines[com - 1] = std::move(g_hand_over);
    // Emptied so that the next port to be required cannot take the same hand-over.
    g_hand_over = ComLine{};
    Attach(com);
    return;
  }
  if (DescriptorIsASocket(STDIN_FILENO)) {
    ComLine& line = g_lines[com - 1];
    line.Setting = LineSetting{};
    line.Setting.Kind = LineKind::StandardIo;
    line.Name = "a socket on standard input";
    // Standard input and output were open before the program started, so the stack gets them as
    // inherited, unlike an accepted caller's socket, which it owns.
    line.Stack = std::make_unique<LineStack>(line.Setting, STDIN_FILENO, STDOUT_FILENO,
                                             Ownership::Inherited);
    Attach(com);
    return;
  }
  std::string n = std::to_string(com);
  Refuse("COM" + n + " leads nowhere: set ZORBELIX_COM" + n + " (see docs/serial.md)");
}

void ResetComLines() {
  for (int com = 1; com <= ComPortCount; ++com) {
    ComLine& line = g_lines[com - 1];
    // The board must let go of the stack before it is destroyed below. A port that has since been
    // given some other line is left alone.
    if (line.Stack && AttachedLine(com) == &line.Stack->Top()) AttachLine(com, nullptr);
    // Done while the listener still exists to name its descriptor; the assignment below destroys
    // it.
    if (line.Waiting) UnwatchDescriptor(line.Waiting->Fd());
    line = ComLine{};
  }
  g_hand_over = ComLine{};
  g_caller_hung_up = false;
  g_reports_off = false;
  if (g_callers_side >= 0) close(g_callers_side);
  g_callers_side = -1;
}
