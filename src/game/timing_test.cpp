#include "game/timing.h"

#include "core/seconds.h"
#include "door_fixture.h"
#include "sharedfile/sharedfile.h"

namespace {

class TimeAccounting : public DoorFixture {};

struct LimitCase {
  const char* name;
  std::string file;
  int16_t security;
  int16_t expected;  // the limit before was 20
};

class LimitFileTest : public DoorFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitFileTest, FirstMatchingValidLineWins) {
  const LimitCase& c = GetParam();
  fixture::WriteBytes("ZORBELIX.LMT", c.file);
  AssignShared(LimitText, "ZORBELIX.LMT");
  DoorState.SecurityLevel = c.security;
  DoorState.TimeLimitMinutes = 20;
  ReadTimeLimits();
  EXPECT_EQ(DoorState.TimeLimitMinutes, c.expected);
  EXPECT_EQ(IOResult(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LimitFileTest,
    ::testing::Values(LimitCase{"Match", "10,30\r\n", 10, 30},
                      LimitCase{"FirstOfTwo", "10,30\r\n10,45\r\n", 10, 30},
                      LimitCase{"OtherLevel", "255,60\r\n", 10, 20},
                      LimitCase{"BlanksAroundLine", "   10,30   \r\n", 10, 30},
                      LimitCase{"BlankAfterComma", "10, 30\r\n", 10, 30},
                      LimitCase{"BlankBeforeCommaSkips", "10 ,30\r\n", 10, 20},
                      LimitCase{"BadMinutesThenGood", "10,abc\r\n10,25\r\n", 10, 25},
                      LimitCase{"Zero", "10,0\r\n", 10, 0},
                      LimitCase{"Negative", "10,-5\r\n", 10, -5},
                      LimitCase{"NoComma", "10\r\n10,12\r\n", 10, 12},
                      LimitCase{"EmptyLines", "\r\n\r\n10,9\r\n", 10, 9},
                      LimitCase{"HexLevel", "$A,15\r\n", 10, 15},
                      LimitCase{"MinutesBeyond16BitsSkipped", "10,70000\r\n10,40\r\n", 10, 40},
                      LimitCase{"LevelBeyond16BitsSkipped", "65546,50\r\n", 10, 20},
                      LimitCase{"LinuxLineEnds", "5,1\n10,31\n", 10, 31},
                      LimitCase{"CrOnly", "5,1\r10,32\r", 10, 32},
                      LimitCase{"CtrlZEnds",
                                "5,1\r\n\x1a"
                                "10,33\r\n",
                                10, 20},
                      LimitCase{"NoLineEndAtTheEnd", "10,34", 10, 34},
                      LimitCase{"LongLineCutAt255", std::string(300, ' ') + "10,35\r\n10,36\r\n",
                                10, 36},
                      LimitCase{"BinaryJunk", std::string("\0\xff\x01,\x80\r\n10,37", 12), 10, 37}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

TEST_F(TimeAccounting, NoLimitFileChangesNothing) {
  AssignShared(LimitText, "ZORBELIX.LMT");
  DoorState.TimeLimitMinutes = 20;
  ReadTimeLimits();
  EXPECT_EQ(DoorState.TimeLimitMinutes, 20);
  EXPECT_EQ(IOResult(), 0);
}

TEST_F(TimeAccounting, LimitFileThatIsAFolderIsIgnored) {
  std::filesystem::create_directory("ZORBELIX.LMT");
  AssignShared(LimitText, "ZORBELIX.LMT");
  DoorState.TimeLimitMinutes = 20;
  ReadTimeLimits();
  EXPECT_EQ(DoorState.TimeLimitMinutes, 20);
}

TEST_F(TimeAccounting, ClockSecondsCountsFromMidnight) {
  EXPECT_EQ(ClockSeconds(), 12 * 3600);
  ClockAdvanceMs(1499);
  EXPECT_EQ(ClockSeconds(), 12 * 3600 + 1) << "hundredths are dropped";
}

struct PlayTimeCase {
  int elapsed_seconds;
  const char* line;
  int16_t minutes_left;
};

TEST_F(TimeAccounting, PlayTimeLineAndMinutesLeft) {
  DoorState.TimeLimitMinutes = 10;
  for (PlayTimeCase c :
       {PlayTimeCase{0, "You have been playing 0 minutes with 10 remaining.", 10},
        PlayTimeCase{59, "You have been playing 0 minutes with 10 remaining.", 10},
        PlayTimeCase{60, "You have been playing 1 minute with 9 remaining.", 9},
        PlayTimeCase{120, "You have been playing 2 minutes with 8 remaining.", 8}}) {
    ResetConsole();
    DoorState.StartSeconds = ClockSeconds() - c.elapsed_seconds;
    ShowPlayTime();
    EXPECT_EQ(TrimmedRow(1), c.line) << c.elapsed_seconds;
    EXPECT_EQ(MinutesLeft(), c.minutes_left) << c.elapsed_seconds;
  }
}

}  // namespace
