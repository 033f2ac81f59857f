// An unpaced line on the host clock is pumped at every safe point only while
// something moves on it; a quiet one is still looked at often enough that a
// program polling its port sees a byte within a few reads, and at once after
// a wait.
#include <string>
#include <vector>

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

// The usual accesses (a poll of LSR or MSR that changes nothing, a
// character sent at once) skip the bus where their safe point passes at
// once; while the trace is on, none does: every safe point looks and every
// access goes through the bus. Either way a program that polls and sends
// must see the same, when the same happens behind it.
class PollingTest : public BoardTest {
 protected:
  struct Outcome {
    std::vector<int> Read;  // what the program read, in order
    std::string Sent;
    std::vector<std::string> Served;  // with the program's step
    uint64_t Activity = 0;
    uint64_t Waits = 0;
    int IdleProbes = 0;
  };

  static int& Step() {
    static int step = 0;
    return step;
  }
  // Serves every source pending, as the edge on the IRQ line asks.
  static void Serving() {
    for (;;) {
      uint8_t id = PortIn(0x3FA);
      if (id & 0x01) break;
      std::string what = std::to_string(Step()) + ":" + std::to_string(id) + ":";
      switch (id & 0x0F) {
        case 0x04:
          what += static_cast<char>(PortIn(0x3F8));
          break;
        case 0x06:
          what += std::to_string(PortIn(0x3FD));
          break;
        case 0x00:
          what += std::to_string(PortIn(0x3FE));
          break;
      }
      Calls().push_back(what);
    }
    PortOut(MasterCommandPort, NonSpecificEoi);
  }

  static Outcome PollAndSend(bool traced) {
    FreshInterrupts({{0x0C, &Serving}}, 0xEF);  // IRQ 4
    ScriptedLine line;
    AttachLine(1, &line, Pacing::Unpaced);
    ProgramLine(0x3F8);
    PortOut(0x3FC, 0x0B);  // DTR, RTS, OUT2
    PortOut(0x3F9, 0x0D);  // received data, line status, modem status
    if (traced) StartPortTrace();
    Outcome out;
    uint64_t activity = ActivityCount(), waits = IdleWaitCount();
    for (Step() = 0; Step() < 300; ++Step()) {
      int step = Step();
      if (step % 50 == 10) line.QueueBytes("ab");
      if (step == 120) line.SetCarrier(false);
      if (step == 130) line.SetCarrier(true);
      if (step == 200) line.QueueFault(LineFault::Parity, 'p');
      out.Read.push_back(PortIn(0x3FE));
      out.Read.push_back(PortIn(0x3FE));
      out.Read.push_back(PortIn(0x3FD));
      PortOut(0x3F8, static_cast<uint8_t>('A' + step % 26));
    }
    // A run of polls that finds nothing new waits, here no longer than this.
    WakeAt(ClockMonotonicMs() + 1);
    for (int i = 0; i < 100; ++i) out.Read.push_back(PortIn(0x3FD));
    out.Sent = line.Sent();
    out.Served = Calls();
    out.Activity = ActivityCount() - activity;
    out.Waits = IdleWaitCount() - waits;
    out.IdleProbes = g_idle_probes;
    StopPortTrace();
    AttachLine(1, nullptr);
    return out;
  }
};

TEST_F(PollingTest, APollingProgramSeesTheSameWithTheTraceOnAsOff) {
  ClockUseHost();
  Outcome untraced = PollAndSend(false);
  Outcome traced = PollAndSend(true);
  EXPECT_EQ(untraced.Read, traced.Read);
  EXPECT_EQ(untraced.Sent, traced.Sent);
  EXPECT_EQ(untraced.Served, traced.Served);
  EXPECT_EQ(untraced.Activity, traced.Activity);
  EXPECT_EQ(untraced.Waits, traced.Waits);
  EXPECT_EQ(untraced.IdleProbes, traced.IdleProbes);
  // What the run was made to show: every character out; served, the bytes,
  // the carrier at the start and its two changes, the spoilt byte's status
  // and the byte; one wait.
  EXPECT_EQ(untraced.Sent.size(), 300u);
  EXPECT_EQ(untraced.Served.size(), 12u + 3u + 2u);
  EXPECT_EQ(untraced.Waits, 1u);
}

}  // namespace
