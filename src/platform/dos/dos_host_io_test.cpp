// What the DOS layer does for speed must not change what a name finds or
// hold up what the door has written.
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_test_fixture.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

using dostest::ReadBytes;
using dostest::WriteBytes;

namespace {
std::string Contents(std::string_view name) {
  DosHandle h;
  if (DosOpen(name, DosAccessRead | DosShareDenyNone, h) != 0) return "(none)";
  char buffer[64];
  uint16_t done = 0;
  DosRead(h, buffer, sizeof buffer, done);
  DosClose(h);
  return std::string(buffer, done);
}

// The folder's last change put back by a minute, as for one set up long ago.
void Settle(const std::string& folder) {
  timespec old[2];
  clock_gettime(CLOCK_REALTIME, &old[0]);
  old[0].tv_sec -= 60;
  old[1] = old[0];
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
}

int g_flushes = 0;
void CountFlush() { ++g_flushes; }

// A read or write that a signal keeps interrupting, for a while.
int g_interruptions = 0;
int Interrupted(DosSyscall call) {
  if (call != DosSyscall::Read && call != DosSyscall::Write) return 0;
  return ++g_interruptions <= 1000 ? EINTR : 0;
}
}  // namespace

// A folder found by case is remembered, but a change to the folder it is in
// (another of the same name in other case, the first one gone) is seen at
// the next look.
TEST_F(DosTest, FoldersFoundByCaseFollowChangesToTheirFolder) {
  mkdir("lists", 0755);
  mkdir("lists/node", 0755);
  WriteBytes("lists/node/TOP.BBS", "first");
  Settle(folder_ + "/lists");
  Settle(folder_);
  EXPECT_EQ(Contents("LISTS\\NODE\\TOP.BBS"), "first");
  EXPECT_EQ(Contents("LISTS\\NODE\\TOP.BBS"), "first") << "remembered";

  // "Node" sorts before "node": found by case, it is the one taken.
  mkdir("lists/Node", 0755);
  WriteBytes("lists/Node/TOP.BBS", "second");
  EXPECT_EQ(Contents("LISTS\\NODE\\TOP.BBS"), "second");
  Settle(folder_ + "/lists");
  EXPECT_EQ(Contents("LISTS\\NODE\\TOP.BBS"), "second");

  ASSERT_EQ(std::rename("lists/Node", "lists/gone"), 0);
  EXPECT_EQ(Contents("LISTS\\NODE\\TOP.BBS"), "first");
}

// Host file I/O may block (a folder on NFS): what the renderers and lines
// hold goes out first, so that nothing the door wrote waits behind a file.
TEST_F(DosTest, HostFileIoSendsWhatIsHeldFirst) {
  ResetEvents();
  AddBeforeWaitHook(CountFlush);
  WriteBytes("QUESTION.DAT", "record");
  struct Step {
    const char* Name;
    std::function<void()> Call;
  };
  DosHandle h = 0;
  uint16_t done = 0;
  uint32_t position = 0;
  char buffer[8];
  const Step steps[] = {
      {"open", [&] { DosOpen("QUESTION.DAT", DosAccessReadWrite | DosShareDenyNone, h); }},
      {"seek", [&] { DosSeek(h, 0, 0, position); }},
      {"read", [&] { DosRead(h, buffer, sizeof buffer, done); }},
      {"write", [&] { DosWrite(h, "x", 1, done); }},
      {"create",
       [&] {
         DosHandle n;
         if (DosCreate("NEW.DAT", 0, n) == 0) DosClose(n);
       }},
  };
  for (const Step& step : steps) {
    int before = g_flushes;
    step.Call();
    EXPECT_EQ(g_flushes, before + 1) << step.Name;
  }
  DosClose(h);
  ResetEvents();
}

// SIGTERM makes a blocked read or write return EINTR: with a termination
// pending the call is not tried again for ever, the door ends through the
// exit chain with the termination's code.
TEST_F(DosTest, ACallInterruptedByATerminationEndsTheDoor) {
  WriteBytes("DATA.DAT", "data");
  struct Case {
    const char* Row;
    uint16_t (*Call)(DosHandle h);
  };
  const Case cases[] = {
      {"read",
       [](DosHandle h) {
         char buffer[4];
         uint16_t done = 0;
         return DosRead(h, buffer, sizeof buffer, done);
       }},
      {"write",
       [](DosHandle h) {
         uint16_t done = 0;
         return DosWrite(h, "new", 3, done);
       }},
  };
  constexpr int kTerminationCode = 7;
  for (const Case& c : cases) {
    int code = RunInChild([&] {
      DosHandle h;
      if (DosOpen("DATA.DAT", DosAccessReadWrite | DosShareDenyNone, h) != 0) return 1;
      InstallSignalHandlers();
      SetTerminationCode(kTerminationCode);
      SetDosFaultHook(Interrupted);
      raise(SIGTERM);
      c.Call(h);
      return 2;  // tried again until it went through
    });
    EXPECT_EQ(code, kTerminationCode) << c.Row;
  }
  EXPECT_EQ(ReadBytes("DATA.DAT"), "data");
}
