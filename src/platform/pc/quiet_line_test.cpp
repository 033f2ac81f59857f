// An unpaced line on the host clock is pumped at every safe point only while
// something moves on it; a quiet one is still looked at often enough that a
// program polling its port sees a byte within a few reads, and at once after
// a wait.
#include "platform/line/scripted_line.h"
#include "platform/pc/board_fixture.h"
#include "platform/pc/machine.h"

namespace {

TEST_F(BoardTest, AQuietUnpacedLineIsStillLookedAtWithinAFewReads) {
  ClockUseHost();
  ResetBoard();
  ScriptedLine line;
  AttachLine(1, &line, Pacing::Unpaced);
  ProgramLine(0x3F8);
  for (int i = 0; i < 50; ++i) PortIn(0x3FD);  // quiet: nothing sent, nothing came

  struct Row {
    const char* Name;
    bool Waits;
    int Reads;  // at most, until the byte shows in LSR
  };
  const Row rows[] = {{"polling the port", false, 32}, {"after a wait", true, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    for (int i = 0; i < 20; ++i) PortIn(0x3FD);
    line.QueueBytes("k");
    if (row.Waits) IdleWait(0);
    int reads = 0;
    bool ready = false;
    while (!ready && reads < 100) {
      ready = (PortIn(0x3FD) & 0x01) != 0;
      ++reads;
    }
    EXPECT_TRUE(ready);
    EXPECT_LE(reads, row.Reads);
    EXPECT_EQ(PortIn(0x3F8), 'k');
  }
  AttachLine(1, nullptr);
}

// After a run of safe points with nothing to do, the board lets the next
// ones pass at once; whatever changes behind it must end that run.
TEST_F(BoardTest, SafePointsThatPassAtOnceStillSeeWhatChangedBehindThem) {
  ClockUseHost();
  FreshInterrupts({{0x0C, &Acknowledging<0x0C>}}, 0x00);
  ProgramLine(0x3F8);
  PortOut(0x3FC, 0x08);                 // OUT2
  PortOut(0x3F9, 0x01);                 // received data
  for (int i = 0; i < 50; ++i) Tick();  // nothing moves: safe points pass at once
  ComUart(1).ReceiveByte('x');          // a byte at the UART's pins from outside
  SafePoint();
  EXPECT_EQ(Calls(), std::vector<std::string>{"12"});
}

}  // namespace
