#include "platform/line/line_stack.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/line/modem_line.h"
#include "platform/line/telnet_line.h"
#include "platform/line/utf8_line.h"
#include "platform/runtime/events.h"

namespace {
constexpr int kConnectTimeoutMs = 10000;

std::string ErrorText(int error) { return std::strerror(error); }

void Interactive(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Numeric host and port of a socket's own end.
std::string BoundAddress(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char host[NI_MAXHOST] = "", port[NI_MAXSERV] = "";
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port,
                  sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  return AddressText(host, static_cast<uint16_t>(std::atoi(port)));
}

addrinfo* Resolve(const LineSetting& s, bool passive, std::string& problem) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  addrinfo* found = nullptr;
  std::string port = std::to_string(s.Port);
  int rc = getaddrinfo(s.Host.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    problem = "cannot find " + AddressText(s.Host, s.Port) + ": " + gai_strerror(rc);
    return nullptr;
  }
  return found;
}

int ConnectOne(const addrinfo* a, int& error) {
  int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
      n = poll(&p, 1, kConnectTimeoutMs);
    } while (n < 0 && errno == EINTR && !InterruptEndsTheCall());
    socklen_t length = sizeof error;
    if (n == 0) {
      error = ETIMEDOUT;
    } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error != 0) {
      close(fd);
      return -1;
    }
  }
  Interactive(fd);
  return fd;
}

LineOpening Opened(const LineSetting& s, int read_fd, int write_fd, Ownership ownership) {
  LineOpening o;
  o.Stack = std::make_unique<LineStack>(s, read_fd, write_fd, ownership);
  return o;
}

LineOpening Failed(std::string problem) {
  LineOpening o;
  o.Problem = std::move(problem);
  return o;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }
}  // namespace

TelnetMode DefaultTelnet(LineKind kind, DescriptorKind far_end) {
  switch (kind) {
    case LineKind::Listen:
      return TelnetMode::On;
    case LineKind::Connect:
      return TelnetMode::Auto;
    case LineKind::StandardIo:
      return far_end == DescriptorKind::TcpSocket ? TelnetMode::On : TelnetMode::Off;
    case LineKind::Descriptor:
      return far_end == DescriptorKind::TcpSocket ? TelnetMode::Auto : TelnetMode::Off;
    case LineKind::Device:
      break;
  }
  return TelnetMode::Off;
}

LineStack::LineStack(const LineSetting& setting, int read_fd, int write_fd, Ownership ownership) {
  DescriptorLineOptions options;
  options.Device = setting.Kind == LineKind::Device;
  transport_ = std::make_unique<DescriptorLine>(read_fd, write_fd, ownership, options);
  top_ = transport_.get();
  TelnetMode telnet = setting.Telnet.value_or(DefaultTelnet(setting.Kind, transport_->Kind()));
  if (telnet != TelnetMode::Off) {
    telnet_ = std::make_unique<TelnetLine>(*top_, telnet);
    top_ = telnet_.get();
  }
  if (setting.Charset == LineCharset::Utf8) {
    charset_ = std::make_unique<Utf8Line>(*top_);
    top_ = charset_.get();
  }
  // A real modem answers on a device; elsewhere the door's modem talk needs
  // one to answer it.
  if (setting.Modem.value_or(setting.Kind != LineKind::Device)) {
    DescriptorLine* transport = transport_.get();
    modem_ = std::make_unique<ModemLine>(*top_, [transport] { transport->HangUp(); });
    top_ = modem_.get();
  }
}

LineStack::~LineStack() = default;

LineOpening OpenLine(const LineSetting& s) {
  switch (s.Kind) {
    case LineKind::Device: {
      int fd = open(s.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return Failed("cannot open " + s.Path + ": " + ErrorText(errno));
      if (!isatty(fd)) {
        close(fd);
        return Failed(s.Path + " is not a serial device or terminal");
      }
      return Opened(s, fd, fd, Ownership::Owned);
    }
    case LineKind::Connect: {
      std::string problem;
      addrinfo* found = Resolve(s, false, problem);
      if (!found) return Failed(problem);
      int error = 0, fd = -1;
      for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = ConnectOne(a, error);
      freeaddrinfo(found);
      if (fd < 0)
        return Failed("cannot connect to " + AddressText(s.Host, s.Port) + ": " + ErrorText(error));
      return Opened(s, fd, fd, Ownership::Owned);
    }
    case LineKind::Descriptor:
      if (!IsOpen(s.Descriptor))
        return Failed("descriptor " + std::to_string(s.Descriptor) + " is not open");
      return Opened(s, s.Descriptor, s.Descriptor, Ownership::Inherited);
    case LineKind::StandardIo:
      if (!IsOpen(STDIN_FILENO) || !IsOpen(STDOUT_FILENO))
        return Failed("standard input or output is not open");
      return Opened(s, STDIN_FILENO, STDOUT_FILENO, Ownership::Inherited);
    case LineKind::Listen:
      break;
  }
  return Failed("a listening line is opened by its listener");
}

DeviceAccess DeviceLineAccess(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? DeviceAccess::Missing : DeviceAccess::Refused;
  if (!S_ISCHR(st.st_mode)) return DeviceAccess::NotADevice;
  // The effective user's rights, as the open would be judged.
  if (faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return DeviceAccess::Refused;
  return DeviceAccess::Usable;
}

std::unique_ptr<Listener> Listener::Open(const LineSetting& s, std::string& problem) {
  addrinfo* found = Resolve(s, true, problem);
  if (!found) return nullptr;
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                  found->ai_protocol);
  int error = errno;
  if (fd >= 0) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    problem = "cannot listen on " + AddressText(s.Host, s.Port) + ": " + ErrorText(error);
    return nullptr;
  }
  return std::unique_ptr<Listener>(new Listener(fd, BoundAddress(fd)));
}

Listener::~Listener() { close(fd_); }

int Listener::Accept() {
  int fd;
  do {
    fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) Interactive(fd);
  return fd;
}
