// Every timer of the door across midnight, when the whole-second clock
// starts again at 0: each ends when its own time is up, not a day later,
// and the play time goes on counting.
#include <functional>
#include <stdexcept>

#include "core/seconds.h"
#include "door/carrier.h"
#include "door_fixture.h"
#include "game/questions.h"
#include "game/timing.h"
#include "platform/runtime/events.h"
#include "topten/topten.h"

namespace {

class Midnight : public DoorFixture {
 protected:
  static void StartAt(int hour, int minute, int second) {
    DosDateTime t = fixture::Noon();
    t.Hour = static_cast<uint8_t>(hour);
    t.Minute = static_cast<uint8_t>(minute);
    t.Second = static_cast<uint8_t>(second);
    ClockUseVirtual(t);
  }
};

TEST_F(Midnight, EveryTimerEndsOnTimeAcrossMidnight) {
  struct Row {
    const char* name;
    int start_second;  // of 23:59
    std::function<void()> timer;
    int32_t ends_at;  // ClockSeconds when it is over: just after midnight
  } rows[] = {
      {"AnswerPrompt", 50,
       [] {
         DoorState.AnswerSeconds = 10;
         uint8_t key = 0xFF;
         AskKey(key, "1234Q");
         EXPECT_EQ(key, 0) << "timed out";
       },
       1},
      {"ReviewPrompt", 50,
       [] {
         DoorState.HeaderLine = fixture::DefaultHeader;
         DoorState.DisplayBase = BulletinBase;
         DoorState.BulletinExtension = PlainBulletinExtension;
         ShowTopTen(ReviewMode::BeforeGame);
       },
       36},
      {"HangUpWait", 59, [] { WaitSeconds(2.0); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartAt(23, 59, row.start_second);
    // A timer that missed midnight would wait for the same time tomorrow.
    AtVirtualTime(ClockMonotonicMs() + 10 * 60 * 1000,
                  [] { throw std::runtime_error("still waiting ten minutes on"); });
    try {
      row.timer();
    } catch (const std::runtime_error& e) {
      ADD_FAILURE() << e.what();
    }
    RunDueVirtualTimers(0);
    ResetEvents();
    EXPECT_EQ(ClockSeconds(), row.ends_at);
  }
}

TEST_F(Midnight, PlayTimeCountsOnPastMidnight) {
  StartAt(23, 58, 0);
  DoorState.StartSeconds = ClockSeconds();
  DoorState.TimeLimitMinutes = 10;
  ClockAdvanceMs(3 * 60 * 1000);  // 00:01:00
  EXPECT_EQ(MinutesLeft(), 7);
  ShowPlayTime();
  EXPECT_EQ(TrimmedRow(1), "You have been playing 3 minutes with 7 remaining.");
}

}  // namespace
