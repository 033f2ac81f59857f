#include "platform/runtime/halt.h"

#include <gtest/gtest.h>

#include "platform/runtime/runtime_fixture.h"

namespace {

int g_order[4];
int g_calls = 0;
ExitHook g_saved = nullptr;
void First() { g_order[g_calls++] = 1; }
void Second() {
  g_order[g_calls++] = 2;
  ExitProc = g_saved;  // hands on to the hook it found
}

TEST_F(RuntimeTest, HaltRunsTheChainNewestFirstAndEndsWithTheCode) {
  g_calls = 0;
  ExitProc = First;
  g_saved = ExitProc;
  ExitProc = Second;
  try {
    Halt(7);
    FAIL() << "Halt returned";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.Code, 7);
  }
  ASSERT_EQ(g_calls, 2);
  EXPECT_EQ(g_order[0], 2);
  EXPECT_EQ(g_order[1], 1);
  EXPECT_EQ(ExitProc, nullptr);
}

void HaltsAgain() {
  ExitProc = g_saved;
  Halt(9);
}

TEST_F(RuntimeTest, AHookThatHaltsAgainStillLetsTheRestRun) {
  g_calls = 0;
  ExitProc = First;
  g_saved = ExitProc;
  ExitProc = HaltsAgain;
  try {
    Halt(1);
  } catch (const HaltException& e) {
    EXPECT_EQ(e.Code, 9);
  }
  EXPECT_EQ(g_calls, 1) << "the older hook ran once";
}

}  // namespace
