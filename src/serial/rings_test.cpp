#include "serial/serial_fixture.h"
#include "serial/trace_expect_fixture.h"

namespace {

using namespace serial_test;

std::string Pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(i * 7 % 251);
  return s;
}

using RingTest = SerialTest;

TEST_F(RingTest, EachInterruptSourceIsServedWithItsRegisterAccesses) {
  const uint16_t b = 0x3F8;
  struct Row {
    const char* name;
    UartKind model;
    void (*event)(ScriptedLine&);
    std::vector<Step> expected;
  };
  const Row rows[] = {
      {"received data at the FIFO's trigger level: emptied while data is ready",
       UartKind::Uart16550A, [](ScriptedLine& line) { line.QueueBytes("12345678"); },
       ByHandler({In(b + 2, 0xC4), In(b, '1'), In(b + 5, 0x61), In(b, '2'), In(b + 5, 0x61),
                  In(b, '3'), In(b + 5, 0x61), In(b, '4'), In(b + 5, 0x61), In(b, '5'),
                  In(b + 5, 0x61), In(b, '6'), In(b + 5, 0x61), In(b, '7'), In(b + 5, 0x61),
                  In(b, '8'), In(b + 5, 0x60), In(b + 2, 0xC1), Out(0x20, 0x20)})},
      {"character time-out below the trigger level", UartKind::Uart16550A,
       [](ScriptedLine& line) { line.QueueBytes("12"); },
       ByHandler({In(b + 2, 0xCC), In(b, '1'), In(b + 5, 0x61), In(b, '2'), In(b + 5, 0x60),
                  In(b + 2, 0xC1), Out(0x20, 0x20)})},
      {"received data without FIFO", UartKind::Uart16450,
       [](ScriptedLine& line) { line.QueueBytes("1"); },
       ByHandler({In(b + 2, 0x04), In(b, '1'), In(b + 5, 0x60), In(b + 2, 0x01), Out(0x20, 0x20)})},
      {"modem status", UartKind::Uart16450, [](ScriptedLine& line) { line.SetCarrier(false); },
       ByHandler({In(b + 2, 0x00), In(b + 6, 0x38), In(b + 2, 0x01), Out(0x20, 0x20)})},
      {"line status, then the data behind it", UartKind::Uart16450,
       [](ScriptedLine&) {
         DisableInterrupts();
         ComUart(1).ReceiveByte('a');
         ComUart(1).ReceiveByte('b');
         EnableInterrupts();
       },
       ByHandler({In(b + 2, 0x06), In(b + 5, 0x63), In(b + 2, 0x04), In(b, 'b'), In(b + 5, 0x60),
                  In(b + 2, 0x01), Out(0x20, 0x20)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, row.model);
    StartPortTrace();
    row.event(caller_);
    SleepMs(100);  // eight characters come in at 2400 bit/s, and four quiet ones
    StopPortTrace();
    std::vector<PortAccess> handler_trace;
    for (const PortAccess& a : PortTrace())
      if (a.InHandler) handler_trace.push_back(a);
    EXPECT_EQ(TraceText(handler_trace, row.expected), StepsText(row.expected));
    EXPECT_EQ(Machine().Pics().InService(0), 0);
  }
}

TEST_F(RingTest, RtsDropsAtTheOffMarkAndRisesAtTheOnMark) {
  for (UartKind model : {UartKind::Uart16450, UartKind::Uart16550A}) {
    SCOPED_TRACE(UartKindName(model));
    SerialDriverInit();
    Start(1, model);
    caller_.QueueBytes(Pattern(RtsOffMark - 1));
    Settle();
    EXPECT_EQ(ReceiveRing.Count, RtsOffMark - 1);
    EXPECT_TRUE(caller_.Rts()) << "one below the mark";
    caller_.QueueBytes("x");
    Settle();
    EXPECT_EQ(ReceiveRing.Count, RtsOffMark);
    EXPECT_FALSE(caller_.Rts()) << "the 3995th character";
    EXPECT_FALSE(RtsRaised);
    while (ReceiveRing.Count > RtsOnMark + 1) SerialReadChar();
    PortIn(0x80);
    EXPECT_FALSE(caller_.Rts()) << "between the marks it stays low";
    SerialReadChar();
    EXPECT_EQ(ReceiveRing.Count, RtsOnMark);
    EXPECT_TRUE(caller_.Rts()) << "raised again at 3595";
    EXPECT_TRUE(RtsRaised);
  }
}

TEST_F(RingTest, WithoutFlowControlRtsStaysUpAndPurgeStillRaisesIt) {
  Start(2);
  SerialSettings.CtsRtsFlow = false;
  caller_.QueueBytes(Pattern(4000));
  Settle();
  EXPECT_EQ(ReceiveRing.Count, 4000);
  EXPECT_TRUE(caller_.Rts());
  PortOut(Base() + 4, 0x09);  // RTS off by hand
  EXPECT_FALSE(caller_.Rts());
  PurgeReceive();
  EXPECT_TRUE(caller_.Rts());
  EXPECT_TRUE(RtsRaised);
  EXPECT_FALSE(SerialCharReady());
  EXPECT_EQ(ReceiveRing.Count, 0);
}

TEST_F(RingTest, AFullRingKeepsTheFirst4095InOrderAndLosesTheRest) {
  for (UartKind model : AllUartKinds) {
    SCOPED_TRACE(UartKindName(model));
    SerialDriverInit();
    Start(3, model);
    const std::string sent = Pattern(4097);
    caller_.QueueBytes(sent);
    Settle();
    EXPECT_EQ(ReceiveRing.Count, 4095);
    std::string got;
    while (SerialCharReady()) got += static_cast<char>(SerialReadChar());
    EXPECT_EQ(got.size(), 4095u);
    EXPECT_TRUE(got == sent.substr(0, 4095)) << "the first 4095, in order";
    EXPECT_EQ(ReceiveRing.Count, 0);
    caller_.QueueBytes("after");
    Settle();
    got.clear();
    while (SerialCharReady()) got += static_cast<char>(SerialReadChar());
    EXPECT_EQ(got, "after") << "the ring works on";
  }
}

TEST_F(RingTest, ReadingAnEmptyRingGivesZeroAndChangesNothing) {
  Start(1);
  caller_.QueueBytes("ab");
  Settle();
  SerialReadChar();
  SerialReadChar();
  const ReceiveRingRecord before = ReceiveRing;
  EXPECT_EQ(SerialReadChar(), 0);
  EXPECT_EQ(ReceiveRing.Head, before.Head);
  EXPECT_EQ(ReceiveRing.Tail, before.Tail);
  EXPECT_EQ(ReceiveRing.Count, 0);
  caller_.QueueBytes("c");
  Settle();
  EXPECT_EQ(SerialReadChar(), 'c');
}

// THR writes of each transmit interrupt, in order.
std::vector<int> BurstsInTrace() {
  std::vector<int> bursts;
  int current = -1;
  for (const PortAccess& a : PortTrace()) {
    if (!a.InHandler) continue;
    if (current < 0) current = 0;
    if (a.Direction == PortDirection::Out && (a.Port & ~7) == 0x3F8 && (a.Port & 7) == 0) ++current;
    if (a.Direction == PortDirection::Out && a.Port == 0x20) {
      if (current > 0) bursts.push_back(current);
      current = -1;
    }
  }
  return bursts;
}

std::vector<int> OneByOneAfterTwo(int characters) {
  std::vector<int> bursts(characters - 1, 1);
  bursts[0] = 2;
  return bursts;
}

TEST_F(RingTest, TheHandlerSendsTheRingInBurstsThatSuitTheUart) {
  struct Row {
    UartKind model;
    std::vector<int> bursts;
  };
  const Row rows[] = {
      // The first character goes straight on into the shift register, so
      // the same interrupt finds THR empty again and sends a second.
      {UartKind::Uart8250, OneByOneAfterTwo(40)},
      {UartKind::Uart16450, OneByOneAfterTwo(40)},
      {UartKind::Uart16550, {15, 15, 10}},
      {UartKind::Uart16550A, {15, 15, 10}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(UartKindName(row.model));
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, row.model);
    SerialSettings.BufferedTransmit = true;
    const std::string text = Pattern(40);
    StartPortTrace();
    SendString(text);
    RunUntilSent();
    StopPortTrace();
    EXPECT_EQ(BurstsInTrace(), row.bursts);
    EXPECT_EQ(caller_.Sent(), text);
    EXPECT_EQ(TransmitRing.Count, 0);
  }
}

TEST_F(RingTest, TheTransmitInterruptIsOnOnlyWhileTheRingHoldsCharacters) {
  Start(2);
  SerialSettings.BufferedTransmit = true;
  const uint16_t ier = Base() + 1;
  EXPECT_EQ(ComUart(2).InterruptEnable(), 0x0D) << "off while the ring is empty";
  StartPortTrace();
  SendString("hello");
  RunUntilSent();
  StopPortTrace();
  EXPECT_EQ(caller_.Sent(), "hello");
  EXPECT_EQ(ComUart(2).InterruptEnable(), 0x0D) << "switched off when the ring ran dry";
  std::vector<std::string> ier_writes;
  for (const PortAccess& a : PortTrace())
    if (a.Direction == PortDirection::Out && a.Port == ier)
      ier_writes.push_back(std::to_string(a.Value) +
                           (a.InHandler ? " by the handler" : " by the main line"));
  EXPECT_EQ(ier_writes, std::vector<std::string>({"15 by the main line", "13 by the handler"}));
  PurgeTransmit();
  EXPECT_EQ(ComUart(2).InterruptEnable(), 0x0D);
}

TEST_F(RingTest, PurgeTransmitEmptiesTheRingAndStopsTheInterrupt) {
  Start(1);
  SerialSettings.BufferedTransmit = true;
  caller_.SetClearToSend(false);
  PortIn(0x80);  // the modem-status interrupt notes CTS gone
  SendString("held");
  EXPECT_EQ(TransmitRing.Count, 4);
  PortOut(Base() + 1, 0x0F);
  PurgeTransmit();
  EXPECT_EQ(ComUart(1).InterruptEnable(), 0x0D);
  EXPECT_EQ(TransmitRing.Count, 0);
  EXPECT_EQ(TransmitRing.Head, TransmitRing.Tail);
  caller_.SetClearToSend(true);
  for (int i = 0; i < 10; ++i) PortIn(0x80);
  EXPECT_EQ(caller_.Sent(), "");
}

TEST_F(RingTest, AModemStatusInterruptResumesSendingWhenItShowsCts) {
  struct Row {
    const char* name;
    bool flow;
    bool cts_back;  // else only DSR changes
    bool sent;
  };
  const Row rows[] = {
      {"CTS back", true, true, true},
      {"another modem line, CTS still low", true, false, false},
      {"no flow control: CTS does not matter", false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SerialDriverInit();
    caller_ = ScriptedLine();
    Start(1, UartKind::Uart16550A);
    SerialSettings.BufferedTransmit = true;
    caller_.SetClearToSend(false);
    PortIn(0x80);
    EXPECT_EQ(LastModemStatus & 0x10, 0) << "the handler saw CTS go";
    SerialSettings.CtsRtsFlow = true;
    SendString("abc");
    SleepMs(100);
    EXPECT_EQ(caller_.Sent(), "") << "held back for CTS";
    EXPECT_EQ(ComUart(1).InterruptEnable(), 0x0D) << "and the transmit interrupt is off";
    SerialSettings.CtsRtsFlow = row.flow;
    if (row.cts_back)
      caller_.SetClearToSend(true);
    else
      caller_.SetDataSetReady(false);
    SleepMs(100);
    EXPECT_EQ(caller_.Sent(), row.sent ? "abc" : "");
    EXPECT_EQ(TransmitRing.Count, row.sent ? 0 : 3);
  }
}

TEST_F(RingTest, AnInterruptThatIsNotOursGoesToThePreviousHandlerWhenChaining) {
  static int previous_calls = 0;
  struct Previous {
    static void Handler() { ++previous_calls; }
  };
  for (bool chain : {true, false}) {
    SCOPED_TRACE(chain ? "chaining" : "not chaining");
    previous_calls = 0;
    SerialDriverInit();
    Rebuild(1);
    SetInterruptVector(0x0C, &Previous::Handler);
    DoorState.ComPort = 1;
    DoorState.PortSpeed = 2400;
    StartPort();
    SerialSettings.ChainInterrupt = chain;
    Machine().Pics().SetLine(4, true);  // another card on IRQ 4
    PortIn(0x80);
    Machine().Pics().SetLine(4, false);
    EXPECT_EQ(previous_calls, chain ? 1 : 0);
    EXPECT_EQ(Machine().Pics().InService(0) & 0x10, chain ? 0x10 : 0x00)
        << "the previous handler owns the end-of-interrupt";
  }
}

}  // namespace
