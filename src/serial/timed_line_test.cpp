// The driver on UARTs that keep time: slow lines, bursts the driver cannot
// keep up with, a noisy line, and the spurious interrupt a race gives.
#include <algorithm>

#include "serial/serial_fixture.h"
#include "serial/trace_expect_fixture.h"

namespace {

using namespace serial_test;

using TimedLineTest = SerialTest;

// 24 full lines and their line ends, as a screen of output sends them.
std::string Screen() {
  std::string s;
  for (int row = 0; row < 24; ++row) {
    for (int col = 0; col < 78; ++col) s += static_cast<char>('!' + (row * 7 + col) % 94);
    s += "\r\n";
  }
  return s;
}

void SendInPieces(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += PString::MaxLength)
    SendString(PString(text.substr(at, PString::MaxLength)));
}

// The handler's reads of the line status register.
std::vector<uint8_t> HandlerLineStatusReads(uint16_t base) {
  std::vector<uint8_t> values;
  for (const PortAccess& a : PortTrace())
    if (a.InHandler && a.Direction == PortDirection::In && a.Port == base + 5)
      values.push_back(a.Value);
  return values;
}

std::string TakeRing() {
  std::string got;
  while (SerialCharReady()) got += static_cast<char>(SerialReadChar());
  return got;
}

TEST_F(TimedLineTest, ASlowLineDrainsAScreenWithoutLosingAByte) {
  constexpr int64_t kCharacterAt300 = 33333333;
  const std::string screen = Screen();
  for (UartKind model : AllUartKinds) {
    for (bool buffered : {false, true}) {
      SCOPED_TRACE(std::string(UartKindName(model)) + (buffered ? ", buffered" : ", direct"));
      SerialDriverInit();
      caller_ = ScriptedLine();
      Start(1, model, 300);
      SerialSettings.BufferedTransmit = buffered;
      int64_t last_at = 0;
      caller_.OnSent([&last_at](uint8_t) { last_at = ClockMonotonicNs(); });
      const int64_t t0 = ClockMonotonicNs();
      SendInPieces(screen);
      RunUntilSent();
      EXPECT_TRUE(caller_.Sent() == screen) << "every byte once, in order";
      EXPECT_EQ(last_at - t0, static_cast<int64_t>(screen.size()) * kCharacterAt300)
          << "back to back at the line's speed";
      caller_.OnSent(nullptr);
    }
  }
}

TEST_F(TimedLineTest, TheCloseLetsTheUartSendWhatItStillHolds) {
  for (UartKind model : AllUartKinds) {
    SCOPED_TRACE(UartKindName(model));
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, model, 300);
    SendString("Goodbye!\r\n");
    EXPECT_LT(caller_.Sent().size(), 10u) << "the last characters are still in the UART";
    ClosePort(UartRestore::AsFound);
    EXPECT_EQ(caller_.Sent(), "Goodbye!\r\n");
    EXPECT_EQ(ComUart(1).Divisor(), 0) << "and then the UART was put back as found";
  }
}

TEST_F(TimedLineTest, ABurstTheDriverCannotReadInTimeOverrunsAndTheDriverGoesOn) {
  const std::string burst = "0123456789ABCDEFGHIJKLMNOPQRST";
  struct Row {
    UartKind model;
    std::string kept;  // what reaches the ring of the burst
  };
  const Row rows[] = {
      {UartKind::Uart8250, "T"},  // each new character replaced the unread one
      {UartKind::Uart16450, "T"},
      {UartKind::Uart16550, "0123456789ABCDEF"},  // a full FIFO kept the first sixteen
      {UartKind::Uart16550A, "0123456789ABCDEF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(UartKindName(row.model));
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, row.model);
    // The door busy with interrupts off while the caller sends at 2400 bit/s.
    DisableInterrupts();
    caller_.QueueBytes(burst);
    SleepMs(200);
    StartPortTrace();
    EnableInterrupts();
    StopPortTrace();
    std::vector<uint8_t> lsr = HandlerLineStatusReads(Base());
    ASSERT_FALSE(lsr.empty());
    EXPECT_EQ(lsr.front() & 0x03, 0x03) << "the line-status interrupt came first, with Overrun";
    EXPECT_EQ(TakeRing(), row.kept);
    caller_.QueueBytes("and on");
    Settle();
    EXPECT_EQ(TakeRing(), "and on") << "the driver goes on";
    EXPECT_EQ(Machine().Pics().InService(0), 0);
  }
}

TEST_F(TimedLineTest, ParityFramingAndBreakAreAcknowledgedAndTheirCharactersKept) {
  struct Row {
    const char* name;
    LineFault fault;
    uint8_t lsr_bits;
    char kept;
  };
  const Row rows[] = {
      {"parity", LineFault::Parity, 0x04, 'b'},
      {"framing", LineFault::Framing, 0x08, 'b'},
      {"break", LineFault::Break, 0x18, '\0'},
  };
  for (const Row& row : rows) {
    for (UartKind model : {UartKind::Uart16450, UartKind::Uart16550A}) {
      SCOPED_TRACE(std::string(row.name) + ", " + UartKindName(model));
      SerialDriverInit();
      caller_ = ScriptedLine();
      Start(1, model);
      StartPortTrace();
      caller_.QueueBytes("a");
      caller_.QueueFault(row.fault, 'b');
      caller_.QueueBytes("c");
      Settle();
      StopPortTrace();
      std::vector<uint8_t> lsr = HandlerLineStatusReads(Base());
      EXPECT_EQ(std::count_if(lsr.begin(), lsr.end(),
                              [&row](uint8_t v) { return (v & 0x1E) == row.lsr_bits; }),
                1)
          << "the handler read the fault once, which acknowledged it";
      EXPECT_EQ(TakeRing(), std::string("a") + row.kept + "c") << "nothing marked, nothing lost";
      EXPECT_EQ(ComUart(1).PeekLineStatus() & 0x9E, 0x00) << "nothing left to report";
    }
  }
  // Without a FIFO the fault comes as its own interrupt, served first.
  SerialDriverInit();
  caller_ = ScriptedLine();
  Start(1, UartKind::Uart16450);
  const uint16_t b = Base();
  StartPortTrace();
  caller_.QueueFault(LineFault::Parity, 'p');
  Settle();
  StopPortTrace();
  std::vector<PortAccess> handler;
  for (const PortAccess& a : PortTrace())
    if (a.InHandler) handler.push_back(a);
  const std::vector<Step> expected =
      ByHandler({In(b + 2, 0x06), In(b + 5, 0x65), In(b + 2, 0x04), In(b, 'p'), In(b + 5, 0x60),
                 In(b + 2, 0x01), Out(0x20, 0x20)});
  EXPECT_EQ(TraceText(handler, expected), StepsText(expected));
}

TEST_F(TimedLineTest, APurgeThatRacesTheTransmitInterruptGivesASpuriousIrq7ThatIsIgnored) {
  Start(1, UartKind::Uart16450);
  SerialSettings.BufferedTransmit = true;
  SendString("abc");
  // The transmitter finishes a character just as the purge holds interrupts
  // off: THRE raises IRQ 4, and the purge's IER write takes it away again
  // before the CPU can take it.
  const int64_t due = Machine().NextDeadline();
  ASSERT_GT(due, ClockMonotonicNs());
  ClockAdvanceNs(due - ClockMonotonicNs());
  const int taken = Machine().Processor().InterruptsTaken();
  StartPortTrace();
  PurgeTransmit();
  StopPortTrace();
  EXPECT_EQ(Machine().Processor().InterruptsTaken(), taken + 1) << "one interrupt was taken";
  for (const PortAccess& a : PortTrace()) {
    EXPECT_FALSE(a.InHandler) << "IRQ 7's: the door's handler did not run, and no EOI was sent";
  }
  EXPECT_EQ(Machine().Pics().InService(0), 0x00) << "nothing was put in service";
  RunUntilSent();
  EXPECT_EQ(caller_.Sent().size(), 2u) << "what was in the UART went; the rest was purged";
  caller_.QueueBytes("still here");
  Settle();
  EXPECT_EQ(TakeRing(), "still here") << "IRQ 4 works on";
}

// When the handler first put a character in the ring, by the virtual clock.
int64_t g_in_ring_at = -1;
void NoteWhenInRing() {
  if (g_in_ring_at < 0 && SerialCharReady()) g_in_ring_at = ClockMonotonicNs();
}

TEST_F(TimedLineTest, AKeyReachesTheRingAsThePortsPacingHasIt) {
  struct Row {
    const char* name;
    UartKind model;
    std::optional<Pacing> pacing;
    int64_t after_ns;  // from the key's arrival to the ring
  };
  const Row rows[] = {
      {"paced FIFO: the time-out, four character times", UartKind::Uart16550A, std::nullopt,
       4 * 4166667},
      {"paced, no FIFO: at once", UartKind::Uart16450, std::nullopt, 0},
      {"unpaced FIFO: the time-out at the next safe point", UartKind::Uart16550A, Pacing::Unpaced,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, row.model, 2400, row.pacing);
    EXPECT_EQ(Machine().PacingOf(1), row.pacing.value_or(Pacing::Paced));
    g_in_ring_at = -1;
    AddSafePointHook(NoteWhenInRing);
    const int64_t arrived = ClockMonotonicNs();
    caller_.QueueBytes("7");
    PortIn(0x80);  // in from the line
    PortIn(0x80);  // and a quiet moment
    EXPECT_EQ(SerialCharReady(), row.after_ns == 0) << "two safe points, and no time";
    RunUntil([] { return SerialCharReady(); });
    RemoveSafePointHook(NoteWhenInRing);
    EXPECT_EQ(g_in_ring_at - arrived, row.after_ns);
    EXPECT_EQ(SerialReadChar(), '7');
  }
}

}  // namespace
