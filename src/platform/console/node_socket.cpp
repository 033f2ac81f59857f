// The node's socket: a listening SOCK_SEQPACKET socket in the run folder, so
// that every message is one record, sent whole or not at all. A watcher that
// stops reading never holds the door up: a screen it has no room for is
// dropped, and once it has room again it is sent the screen as it stands.
#include "platform/console/node_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/console/console_internal.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/watch_message.h"
#include "platform/screen/screen.h"
#include "platform/sysop/sysop_log.h"

namespace {
constexpr const char* kPackageRunFolder = "/run/quibblemore";
// A door's socket is this prefix and its number, such as node-3. NodesInRunFolder reads the same
// form back, so a change here changes what watchers can find.
constexpr const char* kNodePrefix = "node-";
// The numbers tried for a door that was given none.
constexpr int kMostNodes = 999;
// Connections the kernel holds until OnNodeSocketReadable accepts them; watchers already accepted
// don't count towards it.
constexpr int kWatcherQueue = 8;
// A record longer than any message is read as far as this, then dropped.
constexpr std::size_t kReadBytes = kMostWatchPayload + kWatchHeaderBytes;

// One accepted connection. It gets no screens until it asks to watch, which sets Watching. The
// Sent fields describe the last screen that really went out, and the cursor is kept beside the
// serial so that a move of either makes a new screen due.
struct Watcher {
  int Fd = -1;
  bool Watching = false;
  bool Waiting = false;  // a screen was dropped: sent again once it has room
  uint64_t SentSerial = 0;
  int SentX = 0, SentY = 0;
};

// Listening at 0 or above means the node is on offer. Owner is the process that bound the socket,
// so that a forked child doesn't remove its parent's file. Group at -1 means that no group is let
// in, only the door's own user.
struct NodeSocketState {
  int Listening = -1;
  int Node = 0;
  pid_t Owner = 0;
  std::string Path;
  gid_t Group = static_cast<gid_t>(-1);
  NodeFactsText Facts = nullptr;
  std::vector<Watcher> Watchers;
  bool Hooked = false;
};
NodeSocketState g_node;
// For the crash hook, which may only unlink.
char g_crash_path[sizeof(sockaddr_un::sun_path)] = {};
pid_t g_crash_owner = 0;

// Works from a fixed buffer and makes just two system calls, because a crash may have left the
// heap or a std::string half changed.
void UnlinkOnCrash() {
  if (g_crash_path[0] != '\0' && getpid() == g_crash_owner) unlink(g_crash_path);
}

void SayInTheLog(const std::string& line) { SysopLog("zorbelix: " + line); }

// Making a socket file takes both write and search permission on the folder, hence the two access
// bits.
bool UsableFolder(const std::string& folder) {
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0;
}

// Makes `folder` when it is missing: the group named may look in it.
bool MakeFolder(const std::string& folder, gid_t group) {
  // With a group, its members may list and enter the folder but not write in it; without one, only
  // the owner gets in. The process's umask can take further bits away.
  mode_t mode = group == static_cast<gid_t>(-1) ? 0700 : 0750;
  // A name that is already there counts as success, and its owner and mode are left alone. It may
  // even be a plain file, which is why the callers go on to ask UsableFolder.
  if (mkdir(folder.c_str(), mode) != 0) return errno == EEXIST;
  if (group != static_cast<gid_t>(-1) && chown(folder.c_str(), static_cast<uid_t>(-1), group) != 0)
    SysopLog("zorbelix: " + folder +
             ": not given to the run folder's group: " + std::strerror(errno));
  return true;
}

// The folder the door offers its socket in, made when it is missing (but
// for the package's own, which the package makes).
std::string RunFolderForTheDoor(gid_t group, std::string& why) {
  // A configured folder is the only candidate: when it fails, the reason is handed back and the
  // other places are not tried.
  if (!Config().RunFolder.empty()) {
    const std::string& folder = Config().RunFolder;
    if (!MakeFolder(folder, group)) {
      why = folder + " cannot be made: " + std::strerror(errno);
      return {};
    }
    if (UsableFolder(folder)) return folder;
    why = folder + " is not a folder this user may write in";
    return {};
  }
  if (UsableFolder(kPackageRunFolder)) return kPackageRunFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute path is taken, since a relative one would depend on the directory the door
  // was started in.
  if (runtime != nullptr && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/quibblemore";
    if (MakeFolder(folder, group) && UsableFolder(folder)) return folder;
  }
  why =
      std::string("neither ") + kPackageRunFolder + " nor $XDG_RUNTIME_DIR/quibblemore can be used";
  return {};
}

// The length returned covers the family field, the path and its closing NUL. On Linux
// /run/quibblemore/node-3 has 23 characters, so it gives 2 + 23 + 1 = 26.
socklen_t AddressOf(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// Taken means that a live door answers on the path, so a search may go on to the next number.
// Failed ends the search, with the reason in `why`.
enum class Bound { Yes, Taken, Failed };

// Binds `path` with the socket's mode set from the start (no moment when
// another user could connect); a socket a killed door left (nobody answers
// on it) is replaced.
Bound BindNode(int fd, const std::string& path, std::string& why) {
  sockaddr_un address;
  socklen_t length = AddressOf(path, address);
  // The first pass may find a stale socket and remove it, and the second then binds. If the second
  // finds a stale one again, the loop gives up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Mode 0777 without 0177 leaves 0600. The mask belongs to the whole process, so it is put back
    // at once, after bind's errno has been saved.
    mode_t old_mask = umask(0177);
    int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    int error = errno;
    umask(old_mask);
    if (bound == 0) return Bound::Yes;
    if (error != EADDRINUSE) {
      why = path + ": " + std::strerror(error);
      return Bound::Failed;
    }
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
      why = path + ": " + std::strerror(errno);
      return Bound::Failed;
    }
    int answered = connect(probe, reinterpret_cast<sockaddr*>(&address), length);
    int connect_error = errno;
    close(probe);
    // A full accept queue gives EAGAIN on this non-blocking probe, which still proves that
    // somebody is listening. ECONNREFUSED means that the file is there without a listener.
    if (answered == 0 || connect_error == EAGAIN) return Bound::Taken;
    if (connect_error != ECONNREFUSED) {
      why = path + ": " + std::strerror(connect_error);
      return Bound::Failed;
    }
    unlink(path.c_str());  // stale: its door is gone
  }
  why = path + ": taken over again while it was replaced";
  return Bound::Failed;
}

// False has two meanings: with `why` empty no group is configured, otherwise the configured one
// could not be found. `gid` is written only on success, so the caller's -1 stands in both cases.
bool NamedGroup(gid_t& gid, std::string& why) {
  const std::string& name = Config().RunGroup;
  if (name.empty()) return false;
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    why = "group " + name + " is not known: only the door's user may watch";
    return false;
  }
  gid = found->gr_gid;
  return true;
}

// The descriptor is unwatched before it is closed, because its number may be given to the next
// file opened. The erase moves later watchers down one place, so an index or Watcher reference
// held by a caller is no longer good.
void DropWatcher(std::size_t i) {
  UnwatchDescriptor(g_node.Watchers[i].Fd);
  UnwatchWritable(g_node.Watchers[i].Fd);
  close(g_node.Watchers[i].Fd);
  g_node.Watchers.erase(g_node.Watchers.begin() + static_cast<std::ptrdiff_t>(i));
}

// Event callbacks are given a descriptor, as indices shift when a watcher goes. The size of the
// list stands for "not found".
std::size_t WatcherIndex(int fd) {
  for (std::size_t i = 0; i < g_node.Watchers.size(); ++i)
    if (g_node.Watchers[i].Fd == fd) return i;
  return g_node.Watchers.size();
}

enum class Sent { Yes, NoRoom, Gone };

// MSG_NOSIGNAL turns a send to a closed peer into an error; without it SIGPIPE could end the door.
// Only a lack of room counts as passing, and any other failure but an interruption reports the
// watcher as gone.
Sent SendRecord(int fd, const std::string& record) {
  for (;;) {
    ssize_t n = send(fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(record.size())) return Sent::Yes;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == ENOBUFS)) return Sent::NoRoom;
    return Sent::Gone;
  }
}

void OnWatcherWritable(int fd);

// Sends watcher `i` the screen when it has changed since it was last sent;
// false when the watcher has gone.
bool SendScreenTo(std::size_t i, const std::string*& record, std::string& built) {
  Watcher& w = g_node.Watchers[i];
  uint64_t serial = ScreenChangeSerial();
  int x = ScreenCursorX(), y = ScreenCursorY();
  // True means that the watcher is still there, not that something was sent. One that is waiting
  // for room is left to OnWatcherWritable.
  if (!w.Watching || w.Waiting || (serial == w.SentSerial && x == w.SentX && y == w.SentY))
    return true;
  // The snapshot is encoded for the first watcher that needs it, and the caller passes the same
  // record on to the rest. A round in which nothing changed encodes nothing.
  if (record == nullptr) {
    built = EncodeWatchMessage(WatchKind::Screen, ScreenSnapshot());
    record = &built;
  }
  switch (SendRecord(w.Fd, *record)) {
    case Sent::Yes:
      // Noted only after a full send, so a dropped screen still counts as owed.
      w.SentSerial = serial;
      w.SentX = x;
      w.SentY = y;
      return true;
    case Sent::NoRoom:
      // Dropped; the whole screen goes once the watcher reads again.
      w.Waiting = true;
      WatchWritable(w.Fd, OnWatcherWritable);
      return true;
    case Sent::Gone:
      break;
  }
  // The drop is left to the caller, which may be walking the list by index.
  return false;
}

void OnWatcherWritable(int fd) {
  std::size_t i = WatcherIndex(fd);
  if (i == g_node.Watchers.size()) return;
  // A socket with room stays writable, so a watch left on would wake every wait.
  UnwatchWritable(fd);
  g_node.Watchers[i].Waiting = false;
  // One less than the current serial can't equal it: 41 gives 40, and 0 wraps to the largest
  // value. SendScreenTo therefore sends even when neither screen nor cursor has moved.
  g_node.Watchers[i].SentSerial = ScreenChangeSerial() - 1;  // whatever it had, it has not this
  const std::string* record = nullptr;
  std::string built;
  if (!SendScreenTo(i, record, built)) DropWatcher(i);
}

// Index `i` is no longer good after this, so the callers return at once.
void RefuseWatcher(std::size_t i, const std::string& why) {
  SayInTheLog("node " + std::to_string(g_node.Node) + ": a watcher was dropped: it sent " + why);
  DropWatcher(i);
}

// Takes records until none is left, the watcher has gone or it is refused.
void OnWatcherReadable(int fd) {
  std::string record(kReadBytes + 1, '\0');
  for (;;) {
    std::size_t i = WatcherIndex(fd);
    if (i == g_node.Watchers.size()) return;
    // MSG_TRUNC makes recv return the record's true length even when only part of it fitted, which
    // is how a message that is too long shows up below.
    ssize_t n = recv(fd, record.data(), kReadBytes, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) return DropWatcher(i);  // it has gone
    if (static_cast<std::size_t>(n) > kReadBytes) return RefuseWatcher(i, "a message too long");
    std::string keys, why;
    switch (ReadWatcherRecord(std::string_view(record.data(), static_cast<std::size_t>(n)), keys,
                              why)) {
      case WatcherAsks::Facts: {
        // Facts may be asked for without watching first. With no callback the answer is the node
        // line alone.
        std::string facts = g_node.Facts ? g_node.Facts() : std::string();
        facts = "node=" + std::to_string(g_node.Node) + "\n" + facts;
        if (facts.size() > kMostWatchPayload) facts.resize(kMostWatchPayload);
        // The result is not looked at: an answer without room is dropped, and a watcher that has
        // gone is noticed by a later recv.
        SendRecord(fd, EncodeWatchMessage(WatchKind::Facts, facts));
        break;
      }
      case WatcherAsks::Watch: {
        Watcher& w = g_node.Watchers[i];
        w.Watching = true;
        // Makes the current screen due at once, by the same step back as in OnWatcherWritable.
        w.SentSerial = ScreenChangeSerial() - 1;
        // The hook serves all watchers, so only the first request adds it.
        if (!g_node.Hooked) {
          g_node.Hooked = true;
          AddBeforeWaitHook(SendScreenToWatchers);
        }
        const std::string* sent = nullptr;
        std::string built;
        if (!SendScreenTo(i, sent, built)) return DropWatcher(i);
        break;
      }
      case WatcherAsks::Keys:
        if (!g_node.Watchers[i].Watching) return RefuseWatcher(i, "keys before its hello");
        console_detail::KeyboardTakeKeys(keys);
        NoteActivity();
        break;
      case WatcherAsks::Nothing:
        return RefuseWatcher(i, why);
    }
  }
}

std::string GroupsText(const std::vector<gid_t>& groups) {
  std::string text;
  for (gid_t g : groups) text += (text.empty() ? "" : ",") + std::to_string(g);
  return text.empty() ? "none" : text;
}

void OnNodeSocketReadable(int listening) {
  for (;;) {
    // Accepted sockets don't inherit these flags from the listening one on Linux, so they are
    // asked for here.
    int fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    std::vector<gid_t> groups(64);
    socklen_t groups_size = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    int got = getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &groups_size);
    if (got != 0 && errno == ERANGE) {  // more groups than room: the size needed is given
      // The size is in bytes: 100 groups of four bytes come back as 400, which makes room for 100
      // entries.
      groups.resize(groups_size / sizeof(gid_t));
      got = getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &groups_size);
    }
    if (got == 0)
      groups.resize(groups_size / sizeof(gid_t));
    else
      groups.clear();  // an old kernel: the peer's own group alone counts
    // When the credentials can't be read, `peer` is still all zero and would pass for uid 0, so
    // `known` is tested first.
    if (!known || !PeerMayWatch(peer.uid, peer.gid, groups, geteuid(), g_node.Group)) {
      SayInTheLog("node " + std::to_string(g_node.Node) + ": a watcher was refused: uid " +
                  std::to_string(peer.uid) + " (process " + std::to_string(peer.pid) + ", groups " +
                  std::to_string(peer.gid) + "," + GroupsText(groups) +
                  ") is neither the door's user nor of the run folder's group");
      close(fd);
      continue;
    }
    g_node.Watchers.push_back(Watcher{fd});
    WatchDescriptor(fd, OnWatcherReadable);
  }
}

std::string PathFor(const std::string& folder, int node) {
  return folder + "/" + kNodePrefix + std::to_string(node);
}
}  // namespace

// The peer's main group is compared apart from the list, which holds its supplementary groups.
// Root has no exception: uid 0 gets in by the same two rules as anyone else.
bool PeerMayWatch(uid_t peer_uid, gid_t peer_gid, const std::vector<gid_t>& peer_groups,
                  uid_t door_uid, gid_t group) {
  if (peer_uid == door_uid) return true;
  if (group == static_cast<gid_t>(-1)) return false;
  return peer_gid == group ||
         std::find(peer_groups.begin(), peer_groups.end(), group) != peer_groups.end();
}

// Does nothing while a node is already on offer. A failure is only logged, and the door runs on
// without watchers.
void OfferNodeScreen(int node, NodeFactsText facts) {
  if (g_node.Listening >= 0) return;
  std::string why;
  gid_t gid = static_cast<gid_t>(-1);
  bool grouped = NamedGroup(gid, why);
  if (!grouped && !why.empty()) SayInTheLog(why);
  why.clear();
  std::string folder = RunFolderForTheDoor(gid, why);
  if (folder.empty()) {
    SayInTheLog("nobody can watch this node: " + why);
    return;
  }
  // A given number is the only one tried: 5 gives the range 5 to 5, while 0 gives 1 to 999.
  int first = node > 0 ? node : 1, last = node > 0 ? node : kMostNodes;
  for (int n = first; n <= last; ++n) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      SayInTheLog(std::string("nobody can watch this node: ") + std::strerror(errno));
      return;
    }
    std::string path = PathFor(folder, n);
    Bound bound = BindNode(fd, path, why);
    if (bound != Bound::Yes) {
      close(fd);
      // Only a number held by a live door moves the search on; the last number in the range ends
      // it even then.
      if (bound == Bound::Taken && n < last) continue;
      SayInTheLog("nobody can watch this node: " +
                  (bound == Bound::Taken ? path + " is another running door's" : why));
      return;
    }
    // The group is set before the mode is widened; the other way round, the group the file was
    // made with could connect for a moment. If chown fails, chmod is not run and the mode stays
    // 0600.
    if (grouped &&
        (chown(path.c_str(), static_cast<uid_t>(-1), gid) != 0 || chmod(path.c_str(), 0660) != 0))
      SayInTheLog(path + ": only the door's user may watch: " + std::strerror(errno));
    listen(fd, kWatcherQueue);
    g_node.Listening = fd;
    g_node.Node = n;
    g_node.Owner = getpid();
    g_node.Path = path;
    g_node.Group = grouped ? gid : static_cast<gid_t>(-1);
    g_node.Facts = facts;
    // Path and owner are filled in before the crash hook is added, so the hook finds both
    // complete.
    std::memcpy(g_crash_path, path.c_str(), path.size() + 1);
    g_crash_owner = g_node.Owner;
    WatchDescriptor(fd, OnNodeSocketReadable);
    AddPlatformExitHook(WithdrawNodeScreen);
    AddCrashHook(UnlinkOnCrash);
    return;
  }
}

// Node keeps its number after a withdrawal, so Listening decides whether it still counts.
int OfferedNode() { return g_node.Listening >= 0 ? g_node.Node : 0; }
const std::string& NodeSocketPath() { return g_node.Path; }
int NodeWatchers() { return static_cast<int>(g_node.Watchers.size()); }

// The index moves on only past a watcher that stays. When number 1 of three is dropped, the third
// takes its place and is served next.
void SendScreenToWatchers() {
  const std::string* record = nullptr;
  std::string built;
  for (std::size_t i = 0; i < g_node.Watchers.size();)
    if (SendScreenTo(i, record, built))
      ++i;
    else
      DropWatcher(i);
}

// Can be called again without effect, since Listening is -1 after the first time.
void WithdrawNodeScreen() {
  if (g_node.Listening < 0) return;
  // The last screen, so that a watcher sees how the visit ended.
  SendScreenToWatchers();
  while (!g_node.Watchers.empty()) DropWatcher(g_node.Watchers.size() - 1);
  UnwatchDescriptor(g_node.Listening);
  close(g_node.Listening);
  g_node.Listening = -1;
  if (getpid() == g_node.Owner) unlink(g_node.Path.c_str());
  // With the hook gone and the path emptied, a later crash can't remove a socket that another door
  // has since bound under the same name.
  RemoveCrashHook(UnlinkOnCrash);
  g_crash_path[0] = '\0';
}

void ResetNodeSocket() {
  // Comes before the state is replaced, which would otherwise lose the open descriptors and leave
  // the socket file behind.
  WithdrawNodeScreen();
  g_node = NodeSocketState();
  g_crash_path[0] = '\0';
  g_crash_owner = 0;
}

// The watcher's side of the choice: it makes no folder and asks for no write access. A configured
// or XDG folder is returned without a look at whether it exists.
std::string RunFolderToLookIn(std::string& why) {
  if (!Config().RunFolder.empty()) return Config().RunFolder;
  struct stat st {};
  if (stat(kPackageRunFolder, &st) == 0 && S_ISDIR(st.st_mode)) return kPackageRunFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/quibblemore";
  why = std::string("no run folder: neither ") + kPackageRunFolder +
        " nor $XDG_RUNTIME_DIR/quibblemore is there";
  return {};
}

// Goes by names alone, so a socket left by a killed door is listed too; ConnectToNode tells the
// difference. A folder that can't be opened gives an empty list.
std::vector<int> NodesInRunFolder(const std::string& folder) {
  std::vector<int> nodes;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nodes;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!name.starts_with(kNodePrefix)) continue;
    std::string digits = name.substr(std::strlen(kNodePrefix));
    // At most four digits keeps the number well within an int. node-12 gives 12, while node-12a
    // and node-12345 are passed over.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    nodes.push_back(std::atoi(digits.c_str()));
  }
  closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string NodeSocketPathIn(const std::string& folder, int node) { return PathFor(folder, node); }

// The caller owns the descriptor returned and must close it. It is a blocking one, unlike the
// door's own sockets.
int ConnectToNode(const std::string& folder, int node, std::string& why) {
  std::string path = PathFor(folder, node);
  // The closing NUL needs a place too, so with Linux's 108 bytes the longest path that fits has
  // 107 characters.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    why = path + ": too long a path for a socket";
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::strerror(errno);
    return -1;
  }
  sockaddr_un address;
  socklen_t length = AddressOf(path, address);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // Saved first, because close may change errno.
    int error = errno;
    close(fd);
    why = error == ENOENT ? "no door runs as node " + std::to_string(node)
          : error == ECONNREFUSED
              ? "node " + std::to_string(node) + " has ended (" + path + " is what its door left)"
              : path + ": " + std::strerror(error);
    return -1;
  }
  return fd;
}
