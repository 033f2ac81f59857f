// A paced line on the host clock: the transmitter runs a little ahead of the
// host, so that a program sending back to back waits once per burst, and no
// byte reaches the line more than that lead before its character time.
#include <vector>

#include "platform/line/scripted_line.h"
#include "platform/pc/board_fixture.h"
#include "platform/pc/machine.h"

namespace {

TEST_F(BoardTest, APacedLineOnTheHostClockSendsInBurstsNeverFasterThanItsLeadAllows) {
  ClockUseHost();
  ResetBoard();
  ScriptedLine line;
  // When each byte left the UART by its own time, and how far that was
  // ahead of the host's.
  std::vector<int64_t> done_at;
  int64_t most_ahead = 0;
  line.OnSent([&](uint8_t) {
    int64_t chip = ComUart(1).Now();
    done_at.push_back(chip);
    most_ahead = std::max(most_ahead, chip - ClockMonotonicNs());
  });
  AttachLine(1, &line, Pacing::Paced);
  ProgramLine(0x3F8, 6);  // 19200 bit/s
  const int64_t character = ComUart(1).CharacterTime();
  const int64_t lead = 12 * character;  // the most a transmitter runs ahead
  constexpr int kBytes = 240;
  const uint64_t waits_before = IdleWaitCount();
  for (int i = 0; i < kBytes; ++i) {
    while (!(PortIn(0x3FD) & 0x20)) {
    }
    PortOut(0x3F8, static_cast<uint8_t>('A' + i % 26));
  }
  while (!(PortIn(0x3FD) & 0x40)) {
  }
  ASSERT_EQ(done_at.size(), static_cast<std::size_t>(kBytes));
  // Each character takes its whole time on the line, however the host ran.
  for (int i = 1; i < kBytes; ++i) ASSERT_GE(done_at[i] - done_at[i - 1], character) << i;
  EXPECT_LE(most_ahead, lead);
  EXPECT_GT(most_ahead, character) << "it ran ahead at all";
  // The program waits for the host once a burst, not once a character; a
  // host that falls behind only makes the bursts longer.
  EXPECT_LE(IdleWaitCount() - waits_before, static_cast<uint64_t>(kBytes / 12 + 2));
  AttachLine(1, nullptr);
}

}  // namespace
