#include "platform/runtime/terminal_claim.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {
// Nodes that ask who holds a claim queue up here; nobody takes them.
constexpr int kAskers = 16;

struct Claim {
  dev_t Device;
  int Fd;
  pid_t Process;  // a child forked from the holder holds nothing of it
};
std::vector<Claim> g_claims;

bool DeviceOf(int fd, dev_t& device) {
  struct stat st {};
  if (!isatty(fd) || fstat(fd, &st) != 0) return false;
  device = st.st_rdev;
  return true;
}

bool Ours(dev_t device) {
  for (const Claim& claim : g_claims)
    if (claim.Device == device && claim.Process == getpid()) return true;
  return false;
}

// The claim's name: the terminal's device numbers, in the abstract namespace
// (a leading NUL), which no file system holds.
socklen_t AddressFor(dev_t device, sockaddr_un& address) {
  std::string name =
      "quibblemore/terminal/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

enum class Asked { Free, Claimed };

// Whether another process holds the claim, and which, by asking its socket.
Asked AskHolder(dev_t device, std::string& holder) {
  sockaddr_un address;
  socklen_t length = AddressFor(device, address);
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return Asked::Free;
  Asked asked = Asked::Free;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    asked = Asked::Claimed;
    ucred peer{};
    socklen_t size = sizeof peer;
    holder = getsockopt(s, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0
                 ? "process " + std::to_string(peer.pid)
                 : "another process";
  } else if (errno == EAGAIN) {
    asked = Asked::Claimed;  // so many have asked that the queue is full
    holder = "another process";
  }
  close(s);
  return asked;
}
}  // namespace

bool ClaimTerminal(int fd, std::string& holder) {
  dev_t device = 0;
  if (!DeviceOf(fd, device) || Ours(device)) return true;
  int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return true;  // no way to tell: as before there were claims
  sockaddr_un address;
  socklen_t length = AddressFor(device, address);
  if (bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    bool taken = errno == EADDRINUSE;
    close(s);
    if (!taken) return true;
    if (AskHolder(device, holder) == Asked::Free) holder = "another process";
    return false;
  }
  listen(s, kAskers);
  g_claims.push_back({device, s, getpid()});
  return true;
}

bool TerminalClaimedByAnother(int fd) {
  dev_t device = 0;
  std::string holder;
  return DeviceOf(fd, device) && !Ours(device) && AskHolder(device, holder) == Asked::Claimed;
}

void ReleaseTerminals() {
  for (const Claim& claim : g_claims) close(claim.Fd);
  g_claims.clear();
}
