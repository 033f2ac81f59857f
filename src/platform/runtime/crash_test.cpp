/*
 * Crashes forked children on purpose and checks from the parent what their hooks wrote and which
 * signal ended them. Each hook writes one letter to a pipe, so the text read back shows the order
 * of the calls. The last test needs no crash and compares the SIGSEGV handler before, during and
 * after a hook.
 */
#include "platform/runtime/crash.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

int g_report_fd = -1;

// A plain write(), since this runs inside the signal handler.
void SayA() { (void)!write(g_report_fd, "a", 1); }
void SayB() { (void)!write(g_report_fd, "b", 1); }

// What the hooks of a child that crashes with SIGABRT wrote, and how it ended.
struct Crashed {
  std::string Said;
  int Status = 0;
};

Crashed CrashInAChild(void (*set_up)()) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    g_report_fd = pipe_fds[1];
    set_up();
    std::raise(SIGABRT);
    // Reached only if the crash did not end the child; the status then shows a normal exit and the
    // tests fail.
    _exit(0);
  }
  // The read loop ends only when no write end is open, so the parent gives up its own first.
  close(pipe_fds[1]);
  Crashed crashed;
  char buffer[16];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) crashed.Said.append(buffer, n);
  close(pipe_fds[0]);
  waitpid(child, &crashed.Status, 0);
  return crashed;
}

class CrashChainTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetCrashChain(); }
  void TearDown() override { ResetCrashChain(); }
};

TEST_F(CrashChainTest, EveryHookRunsNewestFirstAndTheCrashGoesOn) {
  Crashed crashed = CrashInAChild([] {
    AddCrashHook(SayA);
    AddCrashHook(SayB);
    AddCrashHook(SayA);  // once is enough
  });
  EXPECT_EQ(crashed.Said, "ba");
  EXPECT_TRUE(WIFSIGNALED(crashed.Status) && WTERMSIG(crashed.Status) == SIGABRT);
}

TEST_F(CrashChainTest, AHookTakenOffRunsNoMore) {
  Crashed crashed = CrashInAChild([] {
    AddCrashHook(SayA);
    AddCrashHook(SayB);
    RemoveCrashHook(SayA);
  });
  EXPECT_EQ(crashed.Said, "b");
  EXPECT_TRUE(WIFSIGNALED(crashed.Status) && WTERMSIG(crashed.Status) == SIGABRT);
}

TEST_F(CrashChainTest, WithTheLastHookOffTheHandlersFoundAreBack) {
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  AddCrashHook(SayA);
  struct sigaction during {};
  sigaction(SIGSEGV, nullptr, &during);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  RemoveCrashHook(SayA);
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
