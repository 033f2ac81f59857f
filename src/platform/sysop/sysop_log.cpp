#include "platform/sysop/sysop_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/runtime/cp437.h"
#include "platform/runtime/host_file.h"
#include "platform/runtime/host_write.h"
#include "platform/sysop/sysop_messages.h"

namespace {
struct Log {
  SysopLogTarget Target = SysopLogTarget::None;
  int Fd = -1;
  std::string Path;
  int Node = 0;
  bool WriteFailureSaid = false;
};
Log g_log;

// The process and the node, as every target names them.
std::string Source() {
  std::string s = "zorbelix[" + std::to_string(getpid()) + "]";
  if (g_log.Node > 0) s += " node " + std::to_string(g_log.Node);
  return s;
}

// A line from a drop file or a caller may hold anything: no control byte
// reaches the log, where it could forge a line or drive a terminal.
std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F)
      out += '?';
    else
      AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

// The system log names the process itself; the line names the node.
std::string SyslogLine(std::string_view cp437) {
  return (g_log.Node > 0 ? "node " + std::to_string(g_log.Node) + ": " : std::string()) +
         Shown(cp437);
}

// A log file that cannot take its lines (a full disk) is said once where
// the sysop reads it: on standard error unless that leads nowhere (a
// caller's line put off it, /dev/null), else in the system log.
void SayTheFileFails(int error) {
  if (g_log.WriteFailureSaid || error == EINTR) return;  // EINTR: the door is ending
  g_log.WriteFailureSaid = true;
  std::string line = "The log " + g_log.Path + " cannot be written: " + std::strerror(error) +
                     "; its lines are lost while that lasts.";
  if (DescriptorGoesNowhere(STDERR_FILENO))
    SayToSyslog(line);
  else
    SysopMessage(line);  // held while a screen is up; not over another node's
}

std::string LocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  char text[40] = "";
  if (localtime_r(&now, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}
}  // namespace

std::string OpenSysopLog(SysopLogTarget target, const std::string& path) {
  ResetSysopLog();
  if (target == SysopLogTarget::File) {
    // A sysop may log to a device (/dev/console), never to a FIFO, which
    // could hold every line, or the door, until someone reads it.
    std::string not_a_file;
    int fd = OpenHostFile(path, O_WRONLY | O_CREAT | O_APPEND, 0640, DevicesToo::Yes, not_a_file);
    if (fd < 0) return not_a_file.empty() ? std::strerror(errno) : not_a_file;
    g_log.Fd = fd;
    g_log.Path = path;
  }
  g_log.Target = target;
  return {};
}

SysopLogTarget SysopLogIn() { return g_log.Target; }

void SetSysopLogNode(int node) { g_log.Node = node; }

int SysopLogDescriptor() { return g_log.Fd; }

bool IsADeviceForTheLog(const std::string& path) {
  std::string not_a_file;
  int fd = OpenHostFile(path, O_WRONLY | O_APPEND, 0, DevicesToo::Yes, not_a_file);
  struct stat st {};
  bool device = fd >= 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  if (fd >= 0) close(fd);
  return device;
}

void SysopLog(std::string_view cp437_line) {
  NoteSaidForTheSysop(cp437_line);
  switch (g_log.Target) {
    case SysopLogTarget::None:
      return;
    case SysopLogTarget::File: {
      // One write per line: with O_APPEND the lines of several nodes stay whole.
      std::string line = LocalTime() + " " + Source() + ": " + Shown(cp437_line) + "\n";
      if (int error = WriteAllTo(g_log.Fd, line)) SayTheFileFails(error);
      return;
    }
    case SysopLogTarget::Syslog:
      SayToSyslog(SyslogLine(cp437_line));
      return;
    case SysopLogTarget::StandardError: {
      std::string line = Source() + ": ";
      for (char c : cp437_line) {
        auto byte = static_cast<uint8_t>(c);
        line += byte < 0x20 || byte == 0x7F ? '?' : c;
      }
      SysopMessage(line);
      return;
    }
  }
}

void SysopLogAgainToSyslog() {
  for (const std::string& line : LinesSaidForTheSysop()) SayToSyslog(SyslogLine(line));
}

void ResetSysopLog() {
  if (g_log.Fd >= 0) close(g_log.Fd);
  g_log = Log{};
}

void SayToSyslog(const std::string& line) {
  static bool opened = false;
  if (!opened) openlog("zorbelix", LOG_PID, LOG_USER);
  opened = true;
  syslog(LOG_INFO, "%s", line.c_str());
}
