// Claims on a real pseudo-terminal, by real processes: the first holds it,
// the next is refused and told who holds it, and a holder that dies, however
// it dies, leaves the terminal free.
#include "platform/runtime/terminal_claim.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "child_process.h"

namespace {

class TerminalClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(said_), 0);
  }
  void TearDown() override {
    ReleaseTerminals();
    for (int fd : {master_, slave_, said_[0], said_[1]}) close(fd);
  }
  // A claim tried in another process: 0 when it got the terminal, 1 when
  // refused; the holder it was told of comes back through `said_`.
  int ClaimElsewhere() {
    return RunInChild([&] {
      std::string holder;
      bool ours = ClaimTerminal(slave_, holder);
      if (write(said_[1], holder.data(), holder.size()) < 0) return 2;
      if (write(said_[1], "\n", 1) < 0) return 2;
      return ours ? 0 : 1;
    });
  }
  std::string Said() {
    std::string text;
    char c = 0;
    while (read(said_[0], &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  int master_ = -1, slave_ = -1;
  int said_[2] = {-1, -1};
};

TEST_F(TerminalClaimTest, TheFirstHoldsItAndTheNextIsToldWho) {
  std::string holder;
  ASSERT_TRUE(ClaimTerminal(slave_, holder));
  EXPECT_TRUE(ClaimTerminal(slave_, holder)) << "claimed again by its holder";
  EXPECT_FALSE(TerminalClaimedByAnother(slave_));
  EXPECT_EQ(ClaimElsewhere(), 1);
  EXPECT_EQ(Said(), "process " + std::to_string(getpid()));
  EXPECT_EQ(RunInChild([&] { return TerminalClaimedByAnother(slave_) ? 0 : 1; }), 0);

  ReleaseTerminals();
  EXPECT_EQ(ClaimElsewhere(), 0);
  Said();
}

TEST_F(TerminalClaimTest, AHolderThatIsKilledLeavesTheTerminalFree) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = StartChild([&] {
    std::string ignored;
    bool ours = ClaimTerminal(slave_, ignored);
    if (write(ready[1], ours ? "y" : "n", 1) != 1) return 2;
    pause();
    return 0;
  });
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_EQ(ClaimElsewhere(), 1) << "held while its holder lives";
  Said();
  kill(holder, SIGKILL);
  EXPECT_EQ(WaitForChild(holder), 128 + SIGKILL);
  EXPECT_EQ(ClaimElsewhere(), 0) << "free once it is gone";
  Said();
  close(ready[0]);
  close(ready[1]);
}

TEST_F(TerminalClaimTest, WhatIsNoTerminalNeedsNoClaim) {
  std::string holder;
  EXPECT_TRUE(ClaimTerminal(said_[0], holder));
  EXPECT_FALSE(TerminalClaimedByAnother(said_[0]));
}

}  // namespace
