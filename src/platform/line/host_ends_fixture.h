// Real host descriptor pairs for the line tests: the door's end and the far
// end of a socket pair, a TCP connection on loopback, a pipe pair and a
// pseudo-terminal (its slave standing in for a device or a caller's terminal).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace line_test {

struct Ends {
  int Read = -1, Write = -1;  // the door's end
  int FarRead = -1, FarWrite = -1;
  void CloseFar() {
    if (FarRead >= 0) close(FarRead);
    if (FarWrite >= 0 && FarWrite != FarRead) close(FarWrite);
    FarRead = FarWrite = -1;
  }
  void CloseDoorEnd() {
    if (Read >= 0) close(Read);
    if (Write >= 0 && Write != Read) close(Write);
    Read = Write = -1;
  }
};

// Lines on the host's clock; the far end a test set in ends_ is closed after it.
class HostEndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEvents();
    ClockUseHost();
  }
  void TearDown() override {
    ends_.CloseFar();
    ResetEvents();
  }
  Ends ends_;
};

inline Ends SocketPair(int type = SOCK_STREAM) {
  int fds[2];
  if (socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds) != 0) return {};
  return {fds[0], fds[0], fds[1], fds[1]};
}

// A listener on 127.0.0.1, port 0, connected to and accepted.
inline Ends TcpPair() {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return {};
  }
  int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(listener);
    close(caller);
    return {};
  }
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  return {door, door, caller, caller};
}

inline Ends PipePair() {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return {};
  return {in[0], out[1], out[0], in[1]};
}

inline Ends PseudoTerminal() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  return {slave, slave, master, master};
}

inline std::string ReadAvailable(int fd) {
  std::string out;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

inline void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

inline void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace line_test
