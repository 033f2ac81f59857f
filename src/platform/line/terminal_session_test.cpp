#include "platform/line/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// How the process that asks stands to its terminal, each as a BBS or a login
// would make it.
enum class Shape {
  LeadsItsSession,      // a BBS made the session and exec'd the door
  BehindAWrapperShell,  // a BBS made it for a shell that runs the door
  AJobOfALoginShell,    // a shell with job control started it
  NotItsTerminal,       // a terminal that is not the process's own
  APipe,
};

// Runs the question in a child shaped so, on a fresh pseudo-terminal.
TerminalSession AskInA(Shape shape, const timespec& visit_began) {
  int result[2];
  if (pipe(result) != 0) return TerminalSession::None;
  pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) _exit(2);
    int asked = slave;
    if (shape == Shape::APipe) {
      int p[2];
      if (pipe(p) != 0) _exit(2);
      asked = p[0];
    }
    if (shape != Shape::NotItsTerminal && shape != Shape::APipe) {
      if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    }
    bool behind = shape == Shape::BehindAWrapperShell || shape == Shape::AJobOfALoginShell;
    if (behind) {
      pid_t door = fork();
      if (door != 0) {
        int status = 0;
        waitpid(door, &status, 0);
        _exit(0);
      }
      if (shape == Shape::AJobOfALoginShell && setpgid(0, 0) != 0) _exit(2);
    }
    auto answer = static_cast<char>(SessionOfTerminal(asked, visit_began));
    if (write(result[1], &answer, 1) != 1) _exit(2);
    _exit(0);
  }
  close(result[1]);
  char answer = -1;
  bool read_one = read(result[0], &answer, 1) == 1;
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(read_one) << "the child could not shape its session";
  return static_cast<TerminalSession>(answer);
}

timespec SecondsFromNow(int seconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds;
  return now;
}

TEST(TerminalSession, ThisVisitsOnlyWhenTheSessionBeganForIt) {
  // Drop files written a minute ago, and in a minute: a session made for the
  // visit starts after its drop file, the BBS's own or a login before it.
  const timespec written_before = SecondsFromNow(-60);
  const timespec written_after = SecondsFromNow(60);
  const struct {
    const char* name;
    Shape shape;
    timespec visit_began;
    TerminalSession expected;
  } rows[] = {
      {"TheDoorLeadsItsSession", Shape::LeadsItsSession, written_before,
       TerminalSession::ThisVisit},
      {"TheDoorLeadsItsSessionWhateverTheFileSays", Shape::LeadsItsSession, written_after,
       TerminalSession::ThisVisit},
      {"AWrapperShellStartedForTheVisit", Shape::BehindAWrapperShell, written_before,
       TerminalSession::ThisVisit},
      {"ASessionOlderThanTheVisit", Shape::BehindAWrapperShell, written_after,
       TerminalSession::Older},
      {"AJobOfALoginShell", Shape::AJobOfALoginShell, written_before, TerminalSession::Older},
      {"ATerminalThatIsNotItsOwn", Shape::NotItsTerminal, written_before, TerminalSession::None},
      {"APipe", Shape::APipe, written_before, TerminalSession::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<int>(AskInA(row.shape, row.visit_began)), static_cast<int>(row.expected));
  }
}

TEST(TerminalSession, AFileIsWrittenWhenItsContentsLastChanged) {
  char path[] = "/tmp/zorbelix-written-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  timespec set[2] = {{1000, 0}, {1234567890, 500}};  // access, modification
  ASSERT_EQ(utimensat(AT_FDCWD, path, set, 0), 0);
  timespec when{};
  EXPECT_TRUE(FileWrittenAt(path, when));
  EXPECT_EQ(when.tv_sec, 1234567890);
  EXPECT_EQ(when.tv_nsec, 500);
  unlink(path);
  EXPECT_FALSE(FileWrittenAt(path, when));
}

}  // namespace
