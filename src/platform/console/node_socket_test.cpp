// The node's socket on a real folder with real sockets: the door's side
// served by its own idle waits, a watcher's side as a program would be.
#include "platform/console/node_socket.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "child_process.h"
#include "file_bytes.h"
#include "platform/console/console_fixture.h"
#include "platform/runtime/crash.h"
#include "platform/runtime/watch_message.h"
#include "platform/sysop/sysop_log.h"
#include "scratch_folder.h"

namespace {

// Waits of the door's, as many as it takes (a hang guard, not a time).
constexpr int kMostWaits = 2000;

std::string Facts() { return "caller=JANE ROE\nsecurity=50\n"; }

class NodeSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsolePowerOn("C.UTF-8");
    ResetCrashChain();
    folder_.Enter("node-socket");
    Config().RunFolder = folder_.Path("run");
    ASSERT_EQ(OpenSysopLog(SysopLogTarget::File, folder_.Path("door.log")), "");
  }
  void TearDown() override {
    for (int fd : clients_) close(fd);
    ResetConsole();
    ResetCrashChain();
    folder_.Leave();
  }
  std::string Path(int node) { return NodeSocketPathIn(folder_.Path("run"), node); }
  std::string Log() { return ReadBytes(folder_.Path("door.log")); }

  int Connect(int node, int receive_buffer = 0) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0)
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = Path(node);
    std::memcpy(address.sun_path, path.data(), path.size());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    clients_.push_back(fd);
    return fd;
  }
  static void Send(int fd, const std::string& record) {
    ASSERT_EQ(send(fd, record.data(), record.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(record.size()));
  }
  // The door's waits until `done` holds; false when it never did.
  template <typename Done>
  static bool ServeUntil(Done done) {
    for (int i = 0; i < kMostWaits; ++i) {
      if (done()) return true;
      IdleWait(5);
    }
    return false;
  }
  // The next record from the door, served meanwhile; empty at its end.
  static std::string Next(int fd) {
    std::string record(kMostWatchPayload + kWatchHeaderBytes, '\0');
    ssize_t n = -1;
    ServeUntil([&] {
      n = recv(fd, record.data(), record.size(), MSG_DONTWAIT);
      return n >= 0 || errno != EAGAIN;
    });
    record.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return record;
  }
  // A screen record's payload, or empty.
  static std::string ScreenIn(const std::string& record) {
    WatchMessage message;
    std::string why;
    if (!DecodeWatchMessage(record, message, why) || message.Kind != WatchKind::Screen) return {};
    return std::string(message.Payload);
  }

  ScratchFolder folder_;
  std::vector<int> clients_;
};

TEST_F(NodeSocketTest, AWatcherIsSentTheScreenAsItChangesAndItsKeysAreLocalKeys) {
  OfferNodeScreen(3, Facts);
  ASSERT_EQ(OfferedNode(), 3);
  struct stat st {};
  ASSERT_EQ(stat(Path(3).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  int watcher = Connect(3);
  Send(watcher, EncodeWatchMessage(WatchKind::Hello, "W"));
  EXPECT_EQ(ScreenIn(Next(watcher)), ScreenSnapshot());
  ConsoleWrite(PString("Enter Answer"));
  std::string changed = ScreenIn(Next(watcher));
  ASSERT_EQ(changed, ScreenSnapshot()) << "sent at the door's next wait";
  EXPECT_EQ(NodeWatchers(), 1);

  Send(watcher, EncodeWatchMessage(WatchKind::Keys, std::string("\0\x54"
                                                                "1",
                                                                3)));
  ASSERT_TRUE(ServeUntil([] { return KeyWaiting(); }));
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 0x54);
  EXPECT_EQ(ReadKey(), '1');

  WithdrawNodeScreen();
  EXPECT_EQ(Next(watcher), "") << "the watcher sees the door end";
  EXPECT_NE(access(Path(3).c_str(), F_OK), 0) << "the socket's file is gone";
}

TEST_F(NodeSocketTest, AListingIsToldTheNodesFacts) {
  OfferNodeScreen(2, Facts);
  int lister = Connect(2);
  Send(lister, EncodeWatchMessage(WatchKind::Hello, "L"));
  std::string record = Next(lister);
  WatchMessage message;
  std::string why;
  ASSERT_TRUE(DecodeWatchMessage(record, message, why)) << why;
  EXPECT_EQ(message.Kind, WatchKind::Facts);
  EXPECT_EQ(message.Payload, "node=2\ncaller=JANE ROE\nsecurity=50\n");
}

TEST_F(NodeSocketTest, AKilledDoorsSocketIsTakenOverAndALiveDoorsIsLeftAlone) {
  ASSERT_EQ(mkdir(folder_.Path("run").c_str(), 0700), 0);
  // A socket whose door is gone: its file stays, nobody answers on it.
  int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, Path(1).data(), Path(1).size());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);
  // Node 2's door is running.
  int live = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  std::memcpy(address.sun_path, Path(2).data(), Path(2).size());
  ASSERT_EQ(bind(live, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(live, 4), 0);

  OfferNodeScreen(1, Facts);
  EXPECT_EQ(OfferedNode(), 1);
  int watcher = Connect(1);
  Send(watcher, EncodeWatchMessage(WatchKind::Hello, "W"));
  EXPECT_NE(ScreenIn(Next(watcher)), "") << "the new door answers on it";
  ResetNodeSocket();

  OfferNodeScreen(2, Facts);
  EXPECT_EQ(OfferedNode(), 0);
  EXPECT_NE(Log().find("nobody can watch this node: " + Path(2) + " is another running door's"),
            std::string::npos)
      << Log();
  EXPECT_EQ(access(Path(2).c_str(), F_OK), 0) << "the running door's socket is left";
  ResetNodeSocket();

  // A door given no node number takes the first free one.
  OfferNodeScreen(0, Facts);
  EXPECT_EQ(OfferedNode(), 1);
  close(live);
}

TEST_F(NodeSocketTest, TheSocketGoesOnEveryWayOut) {
  struct Way {
    const char* Name;
    int Code;
    void (*End)();
  };
  for (Way way :
       {Way{"Halt", 3, [] { Halt(3); }}, Way{"a crash", 128 + SIGABRT, [] { raise(SIGABRT); }}}) {
    SCOPED_TRACE(way.Name);
    EXPECT_EQ(RunInChild([&] {
                OfferNodeScreen(4, Facts);
                if (OfferedNode() != 4) return 1;
                way.End();
                return 2;
              }),
              way.Code);
    EXPECT_NE(access(Path(4).c_str(), F_OK), 0);
  }
}

TEST_F(NodeSocketTest, AWatcherThatStopsReadingMissesScreensThenGetsTheWholeOne) {
  OfferNodeScreen(1, Facts);
  int stuck = Connect(1, 4096);
  Send(stuck, EncodeWatchMessage(WatchKind::Hello, "W"));
  ASSERT_TRUE(ServeUntil([] { return NodeWatchers() == 1; }));
  // Far more screens than its queue holds; none of them waits for it.
  for (int i = 0; i < 300; ++i) {
    ConsoleWriteLn(PString(("line " + std::to_string(i)).c_str()));
    SendScreenToWatchers();
  }
  int queued = 0;
  std::string record(kMostWatchPayload + kWatchHeaderBytes, '\0'), last;
  for (ssize_t n; (n = recv(stuck, record.data(), record.size(), MSG_DONTWAIT)) > 0; ++queued)
    last.assign(record.data(), static_cast<std::size_t>(n));
  EXPECT_LT(queued, 300) << "screens were dropped";
  EXPECT_NE(ScreenIn(last), ScreenSnapshot()) << "the last screen did not fit";
  // Reading again, it is sent the screen as it stands.
  EXPECT_EQ(ScreenIn(Next(stuck)), ScreenSnapshot());
  EXPECT_EQ(NodeWatchers(), 1);
}

TEST_F(NodeSocketTest, AWatcherSendingWhatIsNoMessageIsDroppedAndSaidInTheLog) {
  OfferNodeScreen(1, Facts);
  struct Bad {
    const char* Name;
    std::string Bytes;
    const char* Said;
  };
  for (const Bad& bad :
       {Bad{"garbage", "hello, door", "not a message of ours"},
        Bad{"huge", std::string(kMostWatchPayload + 100, 'x'), "a message too long"},
        Bad{"keys unasked", EncodeWatchMessage(WatchKind::Keys, "1"), "keys before its hello"}}) {
    SCOPED_TRACE(bad.Name);
    int watcher = Connect(1);
    Send(watcher, bad.Bytes);
    EXPECT_EQ(Next(watcher), "") << "dropped";
    EXPECT_EQ(NodeWatchers(), 0);
    EXPECT_NE(Log().find(std::string("node 1: a watcher was dropped: it sent ") + bad.Said),
              std::string::npos)
        << Log();
  }
  EXPECT_FALSE(KeyWaiting()) << "no key of theirs was taken";
  EXPECT_EQ(OfferedNode(), 1) << "the door plays on";
}

TEST_F(NodeSocketTest, AGroupNamedMakesTheSocketItsToo) {
  group* own = getgrgid(getgid());
  ASSERT_NE(own, nullptr);
  Config().RunGroup = own->gr_name;
  OfferNodeScreen(1, Facts);
  struct stat st {};
  ASSERT_EQ(stat(Path(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getgid());
  ASSERT_EQ(stat(folder_.Path("run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u) << "the group may look in the folder the door made";
}

TEST_F(NodeSocketTest, NoRunFolderMeansNoSocketAndOneLine) {
  Config().RunFolder = folder_.Path("missing/run");
  OfferNodeScreen(1, Facts);
  EXPECT_EQ(OfferedNode(), 0);
  std::string log = Log();
  EXPECT_NE(
      log.find("nobody can watch this node: " + folder_.Path("missing/run") + " cannot be made"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line";
}

TEST(PeerMayWatch, TheDoorsUserAndTheGroupsMembersOnly) {
  constexpr uid_t kDoor = 1000, kOther = 1001;
  constexpr gid_t kGroup = 500, kNone = static_cast<gid_t>(-1);
  struct Case {
    uid_t Uid;
    gid_t Gid;
    std::vector<gid_t> Groups;
    gid_t Group;
    bool May;
  };
  for (const Case& c :
       {Case{kDoor, 1, {}, kNone, true}, Case{kOther, kGroup, {}, kNone, false},
        Case{kOther, 1, {}, kGroup, false}, Case{kOther, kGroup, {}, kGroup, true},
        Case{kOther, 1, {7, kGroup}, kGroup, true}, Case{0, 0, {0}, kGroup, false}}) {
    EXPECT_EQ(PeerMayWatch(c.Uid, c.Gid, c.Groups, kDoor, c.Group), c.May)
        << "uid " << c.Uid << " gid " << c.Gid << " group " << c.Group;
  }
}

}  // namespace
