#include "platform/runtime/clock.h"

#include <gtest/gtest.h>

#include "platform/runtime/runtime_fixture.h"

namespace {

TEST_F(RuntimeTest, VirtualClockRollsOverMidnight) {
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

}  // namespace
