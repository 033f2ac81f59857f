/*
 * Drives idle probes, waits, sleeps, timers and termination requests, mostly on the virtual clock,
 * where a wait moves time on instead of blocking and results can be compared exactly. The tests
 * share the global state of the events module. Those that install signal handlers set the default
 * actions again at their end, since the handlers belong to the whole process.
 */
#include "platform/runtime/events.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime_fixture.h"

namespace {

TEST_F(RuntimeTest, PollingWithoutActivityWaitsForTheNextSecond) {
  ClockUseVirtual(DosDateTime{2026, 12, 22, 2, 12, 0, 0, 30});
  int64_t start = ClockMonotonicMs();
  // The clock stands at 300 ms into a second. 63 probes are only counted; the 64th starts an idle
  // wait of 1000 - 300 = 700 ms.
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
    // Each sleep notes activity and so sets the run of probes back to 0; the one probe per step
    // never gets near 64.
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
  // The deadline now equals the clock's time. On the virtual clock a wait passes over it and lasts
  // its full 1000 ms.
  IdleWait(1000);
  EXPECT_EQ(ClockMonotonicNs() - t0, 86806 + 1000000000) << "a deadline gone by holds nothing up";

  const int64_t t1 = ClockMonotonicNs();
  g_device_deadline = t1 + 3000000;
  g_safe_points.clear();
  AddSafePointHook(NoteSafePoint);
  // The first round waits until the deadline at 3 ms. By the second it has passed, so the wait
  // runs to the end at 10 ms, where a last safe point comes before the loop stops.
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
  // The timers were added out of order but are kept sorted by time, so the wait is cut to 100 ms.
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
  // The handler only records the signal; the end itself comes at the safe point.
  raise(SIGTERM);
  EXPECT_TRUE(TerminationPending());
  try {
    SafePoint();
    FAIL() << "the safe point did not end the program";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.Code, 0);
  }
  EXPECT_FALSE(TerminationPending());
  // The signal number is still set, but the termination counts as acted on, so this returns
  // without a second HaltException.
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
    // Static, because ExitProc is given a lambda without captures, which can reach only static
    // storage.
    static void (*ask)();
    ask = row.ask;
    // An exit hook that meets the request at a safe point, as the door's
    // exit handler does when it closes the port.
    ExitProc = [] {
      // The request is recorded while the exit chain runs, and the safe point then leaves it
      // alone, so the code stays 1.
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
  // Clears the request left by the last row, which EndAtNextSafePoint would not replace, and sets
  // the termination code to 0.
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
