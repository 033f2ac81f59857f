#include "platform/line/terminal_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Process start times are kept in clock ticks and file times by a coarse
// clock; a leader that started this little before the file was written is
// still taken as started after it. A BBS's own session is older than a
// caller's login by far more.
constexpr int64_t kSlackNanoseconds = kNanosecondsPerSecond / 2;
// The start time's place among the fields after the command's name in
// /proc/PID/stat (field 22 of the whole line).
constexpr int kStartTimeField = 19;

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

timespec FromNanoseconds(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / kNanosecondsPerSecond);
  t.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
  return t;
}

// Clock ticks since boot at which a process started.
bool StartTicks(int pid, int64_t& ticks) {
  // Opened as every file of the door's own is, closed on exec.
  int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n <= 0) return false;
  std::string line(buffer, static_cast<std::size_t>(n));
  // The command's name is in parentheses and may hold anything, ')' too.
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 0; i <= kStartTimeField; ++i)
    if (!(fields >> field)) return false;
  try {
    ticks = std::stoll(field);
  } catch (...) {
    return false;
  }
  return true;
}

// When a process started, in real time.
bool ProcessStartedAt(int pid, timespec& when) {
  int64_t ticks = 0;
  long per_second = sysconf(_SC_CLK_TCK);
  if (per_second <= 0 || !StartTicks(pid, ticks)) return false;
  timespec real{}, boot{};
  if (clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
    return false;
  int64_t since_boot = ticks / per_second * kNanosecondsPerSecond +
                       ticks % per_second * kNanosecondsPerSecond / per_second;
  when = FromNanoseconds(Nanoseconds(real) - Nanoseconds(boot) + since_boot);
  return true;
}
}  // namespace

bool FileWrittenAt(const std::string& host_path, timespec& when) {
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0) return false;
  when = st.st_mtim;
  return true;
}

TerminalSession SessionOfTerminal(int fd, const timespec& visit_began) {
  if (!isatty(fd)) return TerminalSession::None;
  pid_t session = getsid(0);
  if (session < 0 || tcgetsid(fd) != session) return TerminalSession::None;
  if (session == getpid()) return TerminalSession::ThisVisit;
  // A shell with job control gives each job a group of its own: the door
  // was started from a login, not by a BBS that made the session for it.
  if (getpgrp() != session) return TerminalSession::Older;
  timespec leader_began{};
  if (!ProcessStartedAt(session, leader_began)) return TerminalSession::Older;
  return Nanoseconds(leader_began) + kSlackNanoseconds >= Nanoseconds(visit_began)
             ? TerminalSession::ThisVisit
             : TerminalSession::Older;
}

TerminalSession SessionOfStandardIo(const std::string& visit_file) {
  timespec began{};
  if (!FileWrittenAt(visit_file, began)) clock_gettime(CLOCK_REALTIME, &began);
  TerminalSession in = SessionOfTerminal(STDIN_FILENO, began);
  return in == SessionOfTerminal(STDOUT_FILENO, began) ? in : TerminalSession::None;
}
