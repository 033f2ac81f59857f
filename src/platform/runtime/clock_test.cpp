/*
 * Checks the virtual clock's carry into a new year, and that the host clock's time of day lags the
 * system's by one fixed phase of less than a second.
 */
#include "platform/runtime/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "platform/runtime/runtime_fixture.h"

namespace {

TEST_F(RuntimeTest, VirtualClockRollsOverMidnight) {
  // The fourth value is the day of the week. 23:59:59.50 plus 600 ms is 10 hundredths past
  // midnight, so every field carries and the weekday goes from 4 to 5.
  ClockUseVirtual(DosDateTime{2026, 12, 31, 4, 23, 59, 59, 50});
  ClockAdvanceMs(600);
  DosDateTime t = ClockNow();
  EXPECT_EQ(t.Year, 2027);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 1);
  EXPECT_EQ(t.Hour, 0);
  EXPECT_EQ(t.Second, 0);
  EXPECT_EQ(t.Hundredths, 10);
  EXPECT_EQ(t.DayOfWeek, 5) << "1 January 2027 is a Friday";
}

TEST_F(RuntimeTest, TheHostClockRunsItsPhaseBehindTheHostsTimeOfDay) {
  ClockUseHost();
  int phase = ClockPhaseMs();
  EXPECT_GE(phase, 0);
  EXPECT_LT(phase, 1000);
  EXPECT_EQ(ClockPhaseMs(), phase) << "one phase for the whole run";
  auto now = std::chrono::system_clock::now();
  int32_t door = ClockMillisecondsOfDay();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  int64_t host = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms % 1000;
  constexpr int64_t kDay = 86400000;
  int64_t behind = host - door;  // across midnight, a day less
  // With the host 200 ms past midnight and the door at 86399900, the difference is -86399700; a
  // day added makes it 300.
  if (behind > kDay / 2) behind -= kDay;
  if (behind < -kDay / 2) behind += kDay;
  // The door's reading comes in hundredths, and a little after the host's.
  EXPECT_GE(behind, phase - 50);
  EXPECT_LE(behind, phase + 50);
}

}  // namespace
