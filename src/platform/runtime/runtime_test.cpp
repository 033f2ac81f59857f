#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/cp437.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/number.h"
#include "platform/runtime/path.h"
#include "platform/runtime/pstring.h"
#include "platform/runtime/random.h"

namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExitChain();
    ResetEvents();
    SetHaltMode(HaltMode::Throw);
  }
  void TearDown() override {
    ResetExitChain();
    ResetEvents();
    ClockUseHost();
  }
};

struct NumberCase {
  const char* text;
  std::optional<int32_t> value;
};

TEST(TextToNumber, Table) {
  const NumberCase cases[] = {
      {"0", 0},
      {"123", 123},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"+-1", std::nullopt},
      {"$", std::nullopt},
      {"0x10", std::nullopt},
      {"$G", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", INT32_MIN},
      {"-2147483649", std::nullopt},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"\t5", std::nullopt},
  };
  for (const NumberCase& c : cases)
    EXPECT_EQ(TextToNumber(c.text), c.value) << "'" << c.text << "'";
}

TEST(SplitDosPath, Table) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\QX\\DISPLAY\\DORBUL1", "C:\\QX\\DISPLAY\\", "DORBUL1", ""},
      {"DORBUL1.TXT", "", "DORBUL1", ".TXT"},
      {"C:NAME.A.B", "C:", "NAME", ".A.B"},
      {"dir/sub/file.x", "dir/sub/", "file", ".x"},
      {"dir.d\\file", "dir.d\\", "file", ""},
      {"", "", "", ""},
      {"\\", "\\", "", ""},
  };
  for (auto c : cases) {
    DosPathParts p = SplitDosPath(c.path);
    EXPECT_EQ(p.Directory.str(), c.dir) << c.path;
    EXPECT_EQ(p.Name.str(), c.name) << c.path;
    EXPECT_EQ(p.Extension.str(), c.ext) << c.path;
  }
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abz AZ 09 \x81\xe1{").str(), "ABZ AZ 09 \x81\xe1{");
}

TEST(PString, JoinsAreCutAt255) {
  PString a(std::string(200, 'a'));
  PString b = a + std::string(100, 'b').c_str();
  EXPECT_EQ(b.size(), 255u);
  EXPECT_EQ(b[254], 'b');
  PString c(std::string(300, 'c'));
  EXPECT_EQ(c.size(), 255u);
  EXPECT_EQ((c + 'x').size(), 255u);
  EXPECT_EQ(PString("abc").From(1).str(), "bc");
  EXPECT_EQ(PString("abc").From(5).str(), "");
  EXPECT_EQ(PString::OfChar(0).size(), 1u);
  EXPECT_TRUE(PString(std::string_view()).empty()) << "a view of nothing, as a missing line gives";
}

TEST(Random, PicksAreUniformAndInRange) {
  RandomSeed(12345);
  std::map<uint32_t, int> counts;
  for (int i = 0; i < 70000; ++i) {
    uint32_t r = RandomBelow(7);
    ASSERT_LT(r, 7u);
    ++counts[r];
  }
  ASSERT_EQ(counts.size(), 7u);
  for (auto& [value, count] : counts) EXPECT_NEAR(count, 10000, 500) << value;
  EXPECT_EQ(RandomBelow(0), 0u);
  EXPECT_EQ(RandomBelow(1), 0u);
}

TEST(Cp437, GlyphsAndTheWayBack) {
  EXPECT_EQ(Cp437Glyph(0xC9), U'╔');
  EXPECT_EQ(Cp437Glyph(0xCD), U'═');
  EXPECT_EQ(Cp437Glyph(0xFE), U'■');
  EXPECT_EQ(Cp437Glyph(0x01), U'☺');
  EXPECT_EQ(Cp437Glyph(0x1B), U'←');
  EXPECT_EQ(Cp437Glyph(0x7F), U'⌂');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  for (int b = 0x80; b <= 0xFF; ++b) {
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437Glyph(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
  uint8_t out;
  EXPECT_FALSE(UnicodeToCp437(U'☺', out)) << "no control bytes from text";
  EXPECT_FALSE(UnicodeToCp437(U'\u2014', out));
  std::string utf8;
  AppendUtf8(utf8, U'é');
  AppendUtf8(utf8, U'╔');
  std::size_t pos = 0;
  EXPECT_EQ(DecodeUtf8(utf8, pos), U'é');
  EXPECT_EQ(DecodeUtf8(utf8, pos), U'╔');
  EXPECT_EQ(pos, utf8.size());
  std::string bad = "\xC3";
  pos = 0;
  EXPECT_EQ(DecodeUtf8(bad, pos), U'\uFFFD');
  EXPECT_EQ(pos, 1u);
}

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

TEST_F(RuntimeTest, PollingWithoutActivityWaitsForTheNextSecond) {
  ClockUseVirtual(DosDateTime{2026, 12, 22, 2, 12, 0, 0, 30});
  int64_t start = ClockMonotonicMs();
  for (int i = 0; i < 64; ++i) NoteIdleProbe();
  EXPECT_EQ(ClockMonotonicMs() - start, 700) << "to the next whole second, no further";
  NoteActivity();
  for (int i = 0; i < 63; ++i) NoteIdleProbe();
  EXPECT_EQ(ClockMonotonicMs() - start, 700) << "activity starts the run again";
}

TEST_F(RuntimeTest, ALoopThatSleepsBetweenPollsIsNotTakenForSpinning) {
  ClockUseVirtual(DosDateTime{2026, 12, 22, 2, 12, 0, 0, 30});
  int64_t start = ClockMonotonicMs();
  uint64_t waits = IdleWaitCount();
  // A 100 ms step wait: five 20 ms sleeps, then a key test, for 20 seconds.
  for (int step = 0; step < 200; ++step) {
    for (int i = 0; i < 5; ++i) SleepMs(20);
    NoteIdleProbe();
  }
  EXPECT_EQ(ClockMonotonicMs() - start, 20000) << "every step kept its own pace";
  EXPECT_EQ(IdleWaitCount(), waits);
}

int64_t g_device_deadline = -1;
int64_t DeviceDeadline() { return g_device_deadline; }
std::vector<int64_t> g_safe_points;
void NoteSafePoint() { g_safe_points.push_back(ClockMonotonicNs()); }

TEST_F(RuntimeTest, IdleWaitsAndSleepsStopAtADevicesDeadline) {
  ClockUseVirtual(DosDateTime{2026, 12, 22, 2, 12, 0, 0, 0});
  const int64_t t0 = ClockMonotonicNs();
  AddDeadlineSource(DeviceDeadline);
  g_device_deadline = t0 + 86806;  // a character at 115200 bit/s
  IdleWait(1000);
  EXPECT_EQ(ClockMonotonicNs() - t0, 86806) << "to the nanosecond";
  IdleWait(1000);
  EXPECT_EQ(ClockMonotonicNs() - t0, 86806 + 1000000000) << "a deadline gone by holds nothing up";

  const int64_t t1 = ClockMonotonicNs();
  g_device_deadline = t1 + 3000000;
  g_safe_points.clear();
  AddSafePointHook(NoteSafePoint);
  SleepMs(10);
  RemoveSafePointHook(NoteSafePoint);
  EXPECT_EQ(g_safe_points, (std::vector<int64_t>{t1, t1 + 3000000, t1 + 10000000}))
      << "a safe point at the start, at the deadline and at the end";
}

TEST_F(RuntimeTest, VirtualTimersFireInOrderAtTheirTime) {
  ClockUseVirtual(DosDateTime{2026, 12, 22, 2, 12, 0, 0, 0});
  int64_t t0 = ClockMonotonicMs();
  std::vector<int64_t> fired;
  AtVirtualTime(t0 + 300, [&] { fired.push_back(ClockMonotonicMs() - t0); });
  AtVirtualTime(t0 + 100, [&] { fired.push_back(ClockMonotonicMs() - t0); });
  IdleWait(1000);
  ASSERT_EQ(fired.size(), 1u) << "the wait ends at the first timer";
  EXPECT_EQ(fired[0], 100);
  ClockAdvanceMs(1000);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1], 300);
}

TEST_F(RuntimeTest, TerminationSignalEndsAtTheNextSafePoint) {
  InstallSignalHandlers();
  SetTerminationCode(0);
  raise(SIGTERM);
  EXPECT_TRUE(TerminationPending());
  try {
    SafePoint();
    FAIL() << "the safe point did not end the program";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.Code, 0);
  }
  EXPECT_FALSE(TerminationPending());
  SafePoint();  // acted on once only
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
}

TEST_F(RuntimeTest, AnEndAskedForDuringTheExitChainKeepsTheExitCode) {
  struct Row {
    const char* name;
    void (*ask)();
  };
  const Row rows[] = {
      {"a caller hanging up", [] { EndAtNextSafePoint(); }},
      {"a termination signal",
       [] {
         InstallSignalHandlers();
         raise(SIGHUP);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetEvents();
    ResetExitChain();
    static void (*ask)();
    ask = row.ask;
    // An exit hook that meets the request at a safe point, as the door's
    // exit handler does when it closes the port.
    ExitProc = [] {
      ask();
      SafePoint();
    };
    try {
      Halt(1);
    } catch (const HaltException& e) {
      EXPECT_EQ(e.Code, 1);
    }
    EXPECT_EQ(ExitCode, 1);
  }
  ResetEvents();
  ResetExitChain();
  // Outside the chain the same request ends the program as a lost carrier.
  EndAtNextSafePoint();
  try {
    SafePoint();
    ADD_FAILURE() << "the safe point did not end the program";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.Code, 0);
  }
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
}

}  // namespace
