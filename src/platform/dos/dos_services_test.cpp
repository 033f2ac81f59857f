#include "platform/console/console.h"
#include "platform/dos/dos_test_fixture.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {
int g_handler_calls = 0;
void CountCtrlC() { ++g_handler_calls; }

class DosServicesTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    Config().Screen = ScreenSetting::None;
    ResetEvents();
    ResetConsole();
    g_handler_calls = 0;
  }
  void TearDown() override {
    ClockUseHost();
    ResetEvents();
    ResetConsole();
    DosTest::TearDown();
  }
};
}  // namespace

TEST_F(DosServicesTest, VersionFromTheSetting) {
  struct Case {
    uint8_t major, minor;
  };
  for (Case c : {Case{5, 0}, Case{3, 30}, Case{2, 11}}) {
    Config().DosMajor = c.major;
    Config().DosMinor = c.minor;
    DosVersionInfo v = DosVersion();
    EXPECT_EQ(v.Major, c.major);
    EXPECT_EQ(v.Minor, c.minor);
  }
  ResetConfig();
  EXPECT_EQ(DosVersion().Major, 5);
  EXPECT_EQ(DosVersion().Minor, 0);
}

TEST_F(DosServicesTest, DateAndTimeFromTheClock) {
  DosDateTime start;
  start.Year = 1994;
  start.Month = 2;
  start.Day = 28;
  start.Hour = 23;
  start.Minute = 59;
  start.Second = 59;
  start.Hundredths = 0;
  ClockUseVirtual(start);
  ClockAdvanceMs(1250);
  uint16_t year;
  uint8_t month, day, day_of_week, hour, minute, second, hundredths;
  DosGetDate(year, month, day, day_of_week);
  DosGetTime(hour, minute, second, hundredths);
  EXPECT_EQ(year, 1994);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 1);
  EXPECT_EQ(day_of_week, 2);  // a Tuesday
  EXPECT_EQ(hour, 0);
  EXPECT_EQ(minute, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(hundredths, 25);
}

TEST_F(DosServicesTest, CharacterOutputTakesAWaitingCtrlC) {
  struct Case {
    const char* name;
    std::string keys;
    bool handler;
    int calls;
    std::string left;  // keys still waiting afterwards
  };
  const Case cases[] = {
      {"Ctrl-C taken and handled", "\x03x", true, 1, "x"},
      {"another key first", "x\x03", true, 0, "x\x03"},
      {"no handler: the key stays", "\x03", false, 0, "\x03"},
      {"nothing waiting", "", true, 0, ""},
  };
  for (const Case& c : cases) {
    ResetConsole();
    ResetDos();
    g_handler_calls = 0;
    if (c.handler) DosSetCtrlCHandler(CountCtrlC);
    PushKeys(c.keys);
    DosWriteChar('A');
    EXPECT_EQ(g_handler_calls, c.calls) << c.name;
    EXPECT_EQ(ScreenAt(1, 1).Char, 'A') << c.name;
    std::string left;
    uint8_t key;
    while (PeekKey(key)) left += static_cast<char>(ReadKey());
    EXPECT_EQ(left, c.left) << c.name;
  }
}

TEST_F(DosServicesTest, ResetForgetsTheHandler) {
  DosSetCtrlCHandler(CountCtrlC);
  ResetDos();
  PushKeys("\x03");
  DosWriteChar('B');
  EXPECT_EQ(g_handler_calls, 0);
}
