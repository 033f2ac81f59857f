#include "platform/line/descriptor_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {
// While the door is busy (writing a screen), the line is still read this
// often, so that an abort key or a hang-up is seen in the middle of output.
constexpr int64_t kBusyReadMs = 5;
constexpr unsigned kReceivesPerClockLook = 32;
// Modem lines of a serial device are read at most this often.
constexpr int64_t kModemLinesMs = 10;
// A burst bigger than this goes out before the door waits.
constexpr std::size_t kFlushBytes = 8192;
constexpr std::size_t kReadChunk = 4096;
constexpr int kMostReadsAtClose = 64;
// All lines together get this long to drain at the end.
constexpr int64_t kDrainMs = 2000;
// A pseudo-terminal does not say whether its reader has taken what was
// written; a reader that stops at the door's end gets this long after the
// last write.
constexpr int64_t kPseudoTerminalLingerMs = 500;

// Never destroyed: lines held in static storage leave it as the program ends.
std::vector<DescriptorLine*>& LiveLines() {
  static auto* lines = new std::vector<DescriptorLine*>;
  return *lines;
}

// The termios speed nearest to the UART's (115200 / divisor).
speed_t SpeedFor(uint16_t divisor) {
  static constexpr struct {
    unsigned rate;
    speed_t code;
  } kSpeeds[] = {{50, B50},       {75, B75},        {110, B110},   {134, B134},     {150, B150},
                 {200, B200},     {300, B300},      {600, B600},   {1200, B1200},   {1800, B1800},
                 {2400, B2400},   {4800, B4800},    {9600, B9600}, {19200, B19200}, {38400, B38400},
                 {57600, B57600}, {115200, B115200}};
  unsigned rate = 115200u / divisor;
  speed_t best = B115200;
  unsigned best_gap = ~0u;
  for (const auto& s : kSpeeds) {
    unsigned gap = s.rate > rate ? s.rate - rate : rate - s.rate;
    if (gap < best_gap) {
      best_gap = gap;
      best = s.code;
    }
  }
  return best;
}

bool Retry(ssize_t n) { return n < 0 && errno == EINTR; }

// What a crash must put back, kept where a signal handler can reach it
// without allocating: the terminal modes and descriptor flags found.
struct CrashRestore {
  int Fd = -1;
  bool Terminal = false;
  termios Modes{};
  int Flags = -1;
};
constexpr int kCrashSlots = 16;
CrashRestore g_crash_restores[kCrashSlots];

// Best effort on a crash: the caller's terminal and the BBS's descriptor as
// found.
void PutBackOnCrash() {
  for (CrashRestore& r : g_crash_restores) {
    if (r.Fd < 0) continue;
    if (r.Terminal) tcsetattr(r.Fd, TCSANOW, &r.Modes);
    if (r.Flags >= 0) fcntl(r.Fd, F_SETFL, r.Flags);
  }
}

void KeepForACrash(int fd, const termios* modes, int flags) {
  for (CrashRestore& r : g_crash_restores) {
    if (r.Fd >= 0 && r.Fd != fd) continue;
    r.Fd = fd;
    if (modes) {
      r.Terminal = true;
      r.Modes = *modes;
    }
    if (flags >= 0) r.Flags = flags;
    break;
  }
  AddCrashHook(PutBackOnCrash);
}

void ForgetForACrash(int fd) {
  for (CrashRestore& r : g_crash_restores)
    if (r.Fd == fd) r = CrashRestore{};
}
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
}  // namespace

void UartFormatToTermios(uint16_t divisor, uint8_t line_control, termios& t) {
  static constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
  t.c_cflag |= kSizes[line_control & 0x03];
  if (line_control & 0x04) t.c_cflag |= CSTOPB;
  if (line_control & 0x08) {
    t.c_cflag |= PARENB;
    // Even parity select (bit 4) clear is odd; with stick parity (bit 5),
    // clear is mark and set is space.
    if (!(line_control & 0x10)) t.c_cflag |= PARODD;
    if (line_control & 0x20) t.c_cflag |= CMSPAR;
  }
  cfsetispeed(&t, SpeedFor(divisor == 0 ? 1 : divisor));
  cfsetospeed(&t, SpeedFor(divisor == 0 ? 1 : divisor));
}

DescriptorKind KindOfDescriptor(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return DescriptorKind::Other;
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t type_length = sizeof type;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        (address.ss_family == AF_INET || address.ss_family == AF_INET6) &&
        getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM)
      return DescriptorKind::TcpSocket;
    return DescriptorKind::LocalSocket;
  }
  if (isatty(fd)) return DescriptorKind::Terminal;
  return DescriptorKind::Other;
}

bool DescriptorIsASocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

DescriptorLine::DescriptorLine(int read_fd, int write_fd, Ownership ownership,
                               DescriptorLineOptions options)
    : read_fd_(read_fd),
      write_fd_(write_fd),
      ownership_(ownership),
      options_(options),
      kind_(KindOfDescriptor(read_fd)) {
  socket_ = kind_ == DescriptorKind::TcpSocket || kind_ == DescriptorKind::LocalSocket;
  if (kind_ == DescriptorKind::Terminal && options_.RawTerminal &&
      tcgetattr(read_fd_, &saved_termios_) == 0) {
    terminal_saved_ = true;
    termios raw = saved_termios_;
    cfmakeraw(&raw);
    // The door watches carrier and drives flow control itself.
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cflag &= ~CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(read_fd_, TCSANOW, &raw);
    KeepForACrash(read_fd_, &saved_termios_, -1);
  }
  // Sockets are read and written with MSG_DONTWAIT, so a socket shared with
  // a BBS keeps its flags; anything else needs O_NONBLOCK, put back at the end.
  if (!socket_) {
    int fds[2] = {read_fd_, write_fd_};
    for (int i = 0; i < 2; ++i) {
      if (i == 1 && write_fd_ == read_fd_) break;
      int flags = fcntl(fds[i], F_GETFL);
      if (flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fds[i], F_SETFL, flags | O_NONBLOCK) == 0) {
        saved_flags_[i] = flags;
        KeepForACrash(fds[i], nullptr, flags);
      }
    }
  }
  if (kind_ == DescriptorKind::Terminal && ioctl(read_fd_, TIOCMGET, &modem_bits_) == 0) {
    modem_lines_ = true;
    modem_read_ms_ = HostMonotonicMs();
  }
  LiveLines().push_back(this);
  AddBeforeWaitHook(&DescriptorLine::FlushAll);
  AddPlatformExitHook(&DescriptorLine::CloseAll);
}

DescriptorLine::~DescriptorLine() {
  Close();
  auto& lines = LiveLines();
  lines.erase(std::remove(lines.begin(), lines.end(), this), lines.end());
}

void DescriptorLine::FlushAll() {
  for (DescriptorLine* line : LiveLines()) line->Flush();
}

void DescriptorLine::CloseAll() {
  int64_t deadline = HostMonotonicMs() + kDrainMs;
  std::vector<DescriptorLine*> lines = LiveLines();
  for (DescriptorLine* line : lines) line->Drain(deadline);
  for (DescriptorLine* line : lines) line->Close();
}

void DescriptorLine::OnReadable(int fd) {
  for (DescriptorLine* line : LiveLines())
    if (line->read_fd_ == fd && !line->closed_) {
      if (line->in_pos_ >= line->in_.size() && line->rts_ && line->connected_)
        line->ReadSome();
      else
        line->UpdateWatch();
      return;
    }
}

void DescriptorLine::OnWritable(int fd) {
  for (DescriptorLine* line : LiveLines())
    if (line->write_fd_ == fd && !line->closed_) {
      line->Flush();
      return;
    }
}

void DescriptorLine::ReadSome() {
  last_read_try_ms_ = HostMonotonicMs();
  char buffer[kReadChunk];
  ssize_t n;
  do {
    n = socket_ ? recv(read_fd_, buffer, sizeof buffer, MSG_DONTWAIT)
                : read(read_fd_, buffer, sizeof buffer);
  } while (Retry(n));
  if (n > 0) {
    in_.assign(buffer, static_cast<std::size_t>(n));
    in_pos_ = 0;
  } else if (n == 0 || !WouldBlock()) {
    // End of file, a reset, a hung-up terminal: the caller is gone.
    FarEndGone();
  }
  UpdateWatch();
}

bool DescriptorLine::Receive(uint8_t& byte) {
  // RTS low: the far side holds its bytes, and so does this end.
  if (!rts_ || closed_) return false;
  if (in_pos_ >= in_.size()) {
    // The board asks at every port access; the clock is looked at now and
    // then, which is still far finer than the cadence.
    if (!connected_ || ++empty_receives_ % kReceivesPerClockLook != 0 ||
        HostMonotonicMs() - last_read_try_ms_ < kBusyReadMs)
      return false;
    ReadSome();
    if (in_pos_ >= in_.size()) return false;
  }
  byte = static_cast<uint8_t>(in_[in_pos_++]);
  if (in_pos_ >= in_.size()) {
    in_.clear();
    in_pos_ = 0;
    UpdateWatch();
  }
  return true;
}

void DescriptorLine::SendSlowly(uint8_t byte) {
  if (!connected_ || closed_) return;
  if (out_used_ == out_.size()) out_.resize(std::max(kFlushBytes, 2 * out_.size()));
  out_[out_used_++] = static_cast<char>(byte);
  // With the kernel full, the writable watch sends the rest; trying again
  // for every byte would be a failing system call per byte.
  if (out_used_ >= kFlushBytes && !watching_write_) Flush();
  SetQuickRoom();
}

void DescriptorLine::SetQuickRoom() {
  if (!connected_ || closed_)
    out_quick_ = 0;
  else if (watching_write_)
    out_quick_ = out_.size();
  else
    out_quick_ = std::min(out_.size(), kFlushBytes - 1);
}

void DescriptorLine::Flush() {
  while (connected_ && !closed_ && out_used_ > 0) {
    ssize_t n = socket_ ? send(write_fd_, out_.data(), out_used_, MSG_DONTWAIT | MSG_NOSIGNAL)
                        : write(write_fd_, out_.data(), out_used_);
    if (Retry(n)) continue;
    if (n > 0) {
      auto sent = static_cast<std::size_t>(n);
      std::copy(out_.begin() + static_cast<std::ptrdiff_t>(sent),
                out_.begin() + static_cast<std::ptrdiff_t>(out_used_), out_.begin());
      out_used_ -= sent;
      last_write_ms_ = HostMonotonicMs();
      continue;
    }
    if (n < 0 && WouldBlock()) break;
    FarEndGone();
  }
  // What the kernel had no room for goes when it has.
  bool want = connected_ && !closed_ && out_used_ > 0;
  if (want != watching_write_) {
    watching_write_ = want;
    if (want)
      WatchWritable(write_fd_, &DescriptorLine::OnWritable);
    else
      UnwatchWritable(write_fd_);
  }
  SetQuickRoom();
}

void DescriptorLine::UpdateWatch() {
  bool want = connected_ && !closed_ && rts_ && in_pos_ >= in_.size();
  if (want == watching_read_) return;
  watching_read_ = want;
  if (want)
    WatchDescriptor(read_fd_, &DescriptorLine::OnReadable);
  else
    UnwatchDescriptor(read_fd_);
}

void DescriptorLine::FarEndGone() {
  bool was_connected = connected_;
  Disconnect();
  if (was_connected && on_far_end_gone_) on_far_end_gone_();
}

void DescriptorLine::Disconnect() {
  connected_ = false;
  out_used_ = 0;
  out_quick_ = 0;
  UpdateWatch();
  if (watching_write_) {
    watching_write_ = false;
    UnwatchWritable(write_fd_);
  }
}

void DescriptorLine::RefreshModemLines(bool force) {
  int64_t now = HostMonotonicMs();
  if (!force && now - modem_read_ms_ < kModemLinesMs) return;
  modem_read_ms_ = now;
  int bits = 0;
  if (ioctl(read_fd_, TIOCMGET, &bits) == 0) modem_bits_ = bits;
}

LineSignals DescriptorLine::Signals() {
  LineSignals s;
  s.Carrier = connected_ && !closed_;
  s.ClearToSend = true;
  s.DataSetReady = true;
  if (modem_lines_ && s.Carrier) {
    RefreshModemLines(false);
    s.Carrier = (modem_bits_ & TIOCM_CAR) != 0;
    s.ClearToSend = (modem_bits_ & TIOCM_CTS) != 0;
    s.DataSetReady = (modem_bits_ & TIOCM_DSR) != 0;
    s.Ring = (modem_bits_ & TIOCM_RNG) != 0;
  }
  return s;
}

void DescriptorLine::SetOutputs(bool dtr, bool rts) {
  if (outputs_known_ && dtr == dtr_ && rts == rts_) return;
  if (options_.Device && modem_lines_ && !closed_) {
    int raise = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int lower = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (raise) ioctl(read_fd_, TIOCMBIS, &raise);
    if (lower) ioctl(read_fd_, TIOCMBIC, &lower);
  }
  dtr_ = dtr;
  rts_ = rts;
  outputs_known_ = true;
  UpdateWatch();
}

void DescriptorLine::SetLineFormat(uint16_t divisor, uint8_t line_control) {
  // While the divisor latch is open the UART is being set up; the format is
  // taken once it is closed again.
  if (!options_.Device || !terminal_saved_ || closed_ || divisor == 0 || (line_control & 0x80))
    return;
  if (divisor == divisor_ && line_control == line_control_) return;
  divisor_ = divisor;
  line_control_ = line_control;
  termios t{};
  if (tcgetattr(read_fd_, &t) != 0) return;
  UartFormatToTermios(divisor, line_control, t);
  tcsetattr(read_fd_, TCSANOW, &t);
}

void DescriptorLine::HangUp() {
  if (closed_) return;
  Flush();
  if (socket_) shutdown(read_fd_, SHUT_RDWR);
  Disconnect();
  if (ownership_ == Ownership::Owned) Close();
}

void DescriptorLine::Drain(int64_t deadline_ms) {
  while (connected_ && !closed_ && out_used_ > 0) {
    int64_t left = deadline_ms - HostMonotonicMs();
    if (left <= 0) return;
    pollfd p{write_fd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
    Flush();
  }
  if (!connected_ || closed_) return;
  auto queued = [this] {
    int n = 0;
    return ioctl(write_fd_, kind_ == DescriptorKind::TcpSocket ? SIOCOUTQ : TIOCOUTQ, &n) == 0 ? n
                                                                                               : 0;
  };
  int64_t until = deadline_ms;
  bool measurable =
      kind_ == DescriptorKind::TcpSocket || (kind_ == DescriptorKind::Terminal && modem_lines_);
  if (kind_ == DescriptorKind::Terminal && !modem_lines_) {
    if (last_write_ms_ == 0) return;
    until = std::min(deadline_ms, last_write_ms_ + kPseudoTerminalLingerMs);
  } else if (!measurable) {
    // Pipes and local sockets keep what was written for their reader.
    return;
  }
  while (HostMonotonicMs() < until) {
    if (measurable && queued() == 0) return;
    poll(nullptr, 0, static_cast<int>(std::min<int64_t>(10, until - HostMonotonicMs())));
  }
}

void DescriptorLine::PutBack() {
  ForgetForACrash(read_fd_);
  ForgetForACrash(write_fd_);
  if (terminal_saved_) {
    tcsetattr(read_fd_, TCSANOW, &saved_termios_);
    terminal_saved_ = false;
  }
  int fds[2] = {read_fd_, write_fd_};
  for (int i = 0; i < 2; ++i) {
    if (saved_flags_[i] >= 0) fcntl(fds[i], F_SETFL, saved_flags_[i]);
    saved_flags_[i] = -1;
  }
}

void DescriptorLine::Close() {
  if (closed_) return;
  Disconnect();
  closed_ = true;
  PutBack();
  if (ownership_ != Ownership::Owned) return;
  if (kind_ == DescriptorKind::TcpSocket) {
    // Unread input would turn the close into a reset, and a reset can cost
    // the caller the door's last lines: read it away and end with a FIN.
    // A caller who floods the line gets a reset after a while all the same.
    char buffer[kReadChunk];
    for (int i = 0;
         i < kMostReadsAtClose && recv(read_fd_, buffer, sizeof buffer, MSG_DONTWAIT) > 0; ++i) {
    }
    shutdown(read_fd_, SHUT_WR);
  }
  close(read_fd_);
  if (write_fd_ != read_fd_) close(write_fd_);
}
