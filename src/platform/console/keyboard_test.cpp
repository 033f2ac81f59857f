#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/console/console_fixture.h"
#include "platform/console/console_internal.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {

using namespace std::string_literals;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEvents();
    ResetConfig();
    ResetConsole();
    ClockUseVirtual(DosDateTime{2024, 3, 1, 5, 12, 0, 0, 0});
    start_ = ClockMonotonicMs();
  }
  void TearDown() override {
    ResetConsole();
    ResetEvents();
    ClockUseHost();
  }
  int64_t Elapsed() const { return ClockMonotonicMs() - start_; }
  int64_t start_ = 0;
};

TEST_F(KeyboardTest, KeysComeOutInOrderAndPeekLeavesThem) {
  PushKeys("a\0\x54"s);
  uint8_t key = 0xFF;
  ASSERT_TRUE(KeyWaiting());
  ASSERT_TRUE(PeekKey(key));
  EXPECT_EQ(key, 'a');
  ASSERT_TRUE(PeekKey(key));
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(ReadKey(), 'a');
  // An extended key is two reads: 0, then the scan code.
  EXPECT_EQ(ReadKey(), 0);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 0x54);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(PeekKey(key));
}

TEST_F(KeyboardTest, ReadKeyWaitsIdlyForAKeyThatComesLater) {
  PushKeysAt(start_ + 5300, "q");
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 'q');
  // The wait moved the virtual clock on to the key, not past it by more than
  // one idle step.
  EXPECT_GE(Elapsed(), 5300);
  EXPECT_LE(Elapsed(), 5300 + 1001);
}

TEST_F(KeyboardTest, EmptyKeyTestsAreIdleProbes) {
  // A poll loop of empty tests ends up in an idle wait, which moves the
  // virtual clock; tests that find a key never wait.
  PushKeys(std::string(200, 'k'));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(Elapsed(), 0);
  for (int i = 0; i < 200; ++i) ReadKey();
  for (int i = 0; i < 200 && Elapsed() == 0; ++i) EXPECT_FALSE(KeyWaiting());
  EXPECT_GT(Elapsed(), 0);
}

TEST_F(KeyboardTest, KeysScheduledBeforeAResetNeverArrive) {
  PushKeysAt(start_ + 100, "x");
  ResetConsole();
  ClockAdvanceMs(500);
  EXPECT_FALSE(KeyWaiting());
  PushKeysAt(start_ + 600, "y");
  ClockAdvanceMs(200);
  EXPECT_EQ(ReadKey(), 'y');
}

TEST_F(KeyboardTest, DelayMovesTheClockByItsLength) {
  DelayMs(250);
  EXPECT_EQ(Elapsed(), 250);
  PushKeysAt(start_ + 300, "z");
  DelayMs(100);
  EXPECT_TRUE(KeyWaiting());  // the key fell due during the delay
}

TEST_F(KeyboardTest, HeadlessWhenTheSettingSaysNone) {
  Config().Screen = ScreenSetting::None;
  ConsoleStart();
  EXPECT_EQ(ActiveRenderer(), ConsoleRenderer::Headless);
  int16_t kind = 0, mode = 0;
  DetectDisplay(kind, mode);
  EXPECT_EQ(kind, -2);
  EXPECT_EQ(mode, -2);
  ConsoleFlush();  // nothing to draw, nothing to fail
  ConsoleShutdown();
  EXPECT_EQ(ActiveRenderer(), ConsoleRenderer::Headless);
}

TEST_F(KeyboardTest, HeadlessReportLineGoesToStandardErrorInTheLocalesCharacters) {
  struct Case {
    const char* Locale;
    const char* Expected;
  };
  const Case cases[] = {
      {"C.UTF-8", "\u2554\u2550 I/O error 5 \u00e9\u263a\nsecond\n"},
      {"C", "+- I/O error 5 eo\nsecond\n"},
  };
  for (const Case& c : cases) {
    ScopedEnv locale("LC_ALL", c.Locale);
    ResetConsole();
    Config().Screen = ScreenSetting::None;
    ConsoleStart();
    testing::internal::CaptureStderr();
    ConsoleReportLine("\xC9\xCD I/O error 5 \x82\x01");
    ConsoleReportLine("second");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.Expected) << c.Locale;
    ResetConsole();
  }
}

// A prompt as the door makes one: its text, the type-ahead dropped, then a
// bounded number of polls for a key; 0 when none came.
uint8_t Prompt(int polls = 1000) {
  ConsoleWrite("Enter Answer: ");
  while (KeyWaiting()) ReadKey();
  for (int i = 0; i < polls; ++i)
    if (KeyWaiting()) return ReadKey();
  return 0;
}

class ScriptKeysTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
    console_detail::KeyboardUseScript(fds_[0]);
  }
  void TearDown() override {
    ResetConsole();  // stops reading before the descriptors go
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    KeyboardTest::TearDown();
  }
  void Send(std::string_view keys) {
    ASSERT_EQ(write(fds_[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void EndScript() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ScriptKeysTest, EachPromptGetsTheNextKeyAndTheFlushDropsNone) {
  Send("y2\x1b[1;2Pq");
  EndScript();
  EXPECT_EQ(Prompt(), 'y');
  EXPECT_FALSE(KeyboardInputEnded());
  EXPECT_EQ(Prompt(), '2');
  // An extended key comes whole: 0, then its scan code.
  EXPECT_EQ(Prompt(), 0);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 0x54);
  EXPECT_EQ(Prompt(), 'q');
  EXPECT_TRUE(KeyboardInputEnded());
  EXPECT_EQ(Prompt(), 0);
}

TEST_F(ScriptKeysTest, KeyTestsBetweenOutputGetNothing) {
  // The output-abort check tests for a key before each text; a script's keys
  // are for prompts, so none goes there.
  Send("ab");
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(KeyWaiting()) << i;
    ConsoleWrite("text");
  }
  EXPECT_EQ(Prompt(), 'a');
  EXPECT_EQ(Prompt(), 'b');
  EXPECT_FALSE(KeyboardInputEnded());  // the writer may send more
}

TEST_F(ScriptKeysTest, AKeyThatComesLaterReachesTheWaitingPrompt) {
  EXPECT_EQ(Prompt(300), 0);
  EXPECT_FALSE(KeyboardInputEnded());
  Send("1");
  EXPECT_EQ(Prompt(), '1');
  EndScript();
  EXPECT_EQ(Prompt(), 0);
  EXPECT_TRUE(KeyboardInputEnded());
}

}  // namespace
