/*
 * Drives the emulated board through its ports and checks what comes back: which device answers a
 * port, how a UART's interrupt reaches a handler, what the port trace records, and how bytes and
 * modem lines pass to and from an attached line. Tests start from the fixture's power-on board on
 * a virtual clock, so a byte in flight stays there until a test advances the time or waits idle. A
 * port access is itself a safe point, which makes the order of accesses and clock steps part of
 * each expectation.
 */
#include "platform/line/scripted_line.h"
#include "platform/pc/board_fixture.h"
#include "platform/pc/machine.h"

namespace {

TEST_F(BoardTest, UnclaimedPortsReadFFAndIgnoreWrites) {
  // 02F7h and 03F7h lie just below COM2 and COM1, and 0400h is the first port past the bus's
  // table, so both ways of finding a device are tried.
  const uint16_t ports[] = {0x0000, 0x0080, 0x02F7, 0x0300, 0x03F7, 0x0400, 0xFFFF};
  for (uint16_t port : ports) {
    SCOPED_TRACE(port);
    PortOut(port, 0x12);
    EXPECT_EQ(PortIn(port), 0xFF);
  }
}

uint8_t ReadsAB(void*, uint16_t) { return 0xAB; }

TEST_F(BoardTest, ALaterClaimWinsOverTheDeviceThatAnsweredLast) {
  PortOut(0x3F8 + 7, 0x5A);
  ASSERT_EQ(PortIn(0x3F8 + 7), 0x5A) << "COM1's scratch answers";
  // COM1 has just answered this port, so a lookup that kept the old device would still return 5Ah.
  // The claim covers one port only, which the last check relies on.
  Machine().Bus().Claim(0x3F8 + 7, 1, {ReadsAB, nullptr, nullptr});
  EXPECT_EQ(PortIn(0x3F8 + 7), 0xAB);
  EXPECT_EQ(PortIn(0x3F8 + 3), ComUart(1).LineControl()) << "the rest of COM1 stays";
}

TEST_F(BoardTest, ComPortsSitAtTheirBasesWithTheConfiguredUarts) {
  struct Row {
    int com;
    uint16_t base;
    UartKind model;
    uint8_t fifo_bits;
    bool scratch;
  };
  // The FIFO bits are the top two of the interrupt identification register once the FIFO has been
  // asked for. The 8250 has no scratch register, so its row expects the written value not to come
  // back.
  const Row rows[] = {
      {1, 0x3F8, UartKind::Uart8250, 0x00, false},
      {2, 0x2F8, UartKind::Uart16450, 0x00, true},
      {3, 0x3E8, UartKind::Uart16550, 0x80, true},
      {4, 0x2E8, UartKind::Uart16550A, 0xC0, true},
  };
  for (const Row& row : rows) Config().ComPorts[row.com - 1].Uart = row.model;
  ResetBoard();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.com);
    PortOut(row.base + 1, 0x0A);
    EXPECT_EQ(ComUart(row.com).InterruptEnable(), 0x0A) << "IER of this COM port";
    for (int other = 1; other <= 4; ++other) {
      if (other == row.com) continue;
      EXPECT_NE(ComUart(other).InterruptEnable(), 0x0A) << "not COM" << other;
    }
    // Cleared again, or the next row would find 0Ah in this port and take it for a write that
    // reached two UARTs.
    PortOut(row.base + 1, 0x00);
    PortOut(row.base + 2, 0x81);
    EXPECT_EQ(PortIn(row.base + 2) & 0xC0, row.fifo_bits);
    PortOut(row.base + 7, 0x7B);
    EXPECT_EQ(PortIn(row.base + 7) == 0x7B, row.scratch);
  }
  // The configuration goes back first, because the board takes its UART models from it when it is
  // reset.
  ResetConfig();
  ResetBoard();
  EXPECT_EQ(ComUart(1).Chip(), UartKind::Uart16550A) << "the default type";
}

TEST_F(BoardTest, OutTwoGatesTheUartInterruptOntoItsIrq) {
  struct Row {
    const char* name;
    int com;
    uint8_t mcr;
    bool source;  // an enabled interrupt source in the UART
    bool taken;
  };
  // In the modem control register 08h is OUT2, 03h is DTR and RTS, and 18h is OUT2 with loopback.
  // COM1 and COM3 share one IRQ and COM2 and COM4 the other, so two handlers serve all rows.
  const Row rows[] = {
      {"COM1 with OUT2 and a source", 1, 0x08, true, true},
      {"COM2 with OUT2 and a source", 2, 0x0B, true, true},
      {"COM3 with OUT2 and a source", 3, 0x08, true, true},
      {"COM4 with OUT2 and a source", 4, 0x0B, true, true},
      {"OUT2 low: the line is not driven", 1, 0x03, true, false},
      {"OUT2 with nothing pending", 2, 0x08, false, false},
      {"loopback holds OUT2 inactive", 2, 0x18, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshInterrupts({{0x0B, &Acknowledging<0x0B>}, {0x0C, &Acknowledging<0x0C>}}, 0x00);
    uint16_t base = ComBase[row.com - 1];
    PortOut(base + 4, row.mcr);
    PortOut(base + 1, row.source ? 0x02 : 0x00);  // THR is empty: the enable raises it
    Tick();
    std::vector<std::string> expected;
    // The handlers note their vector in decimal: IRQ 4 gives 08h + 4 = 0Ch, recorded as "12".
    if (row.taken) expected.push_back(std::to_string(0x08 + ComIrq[row.com - 1]));
    EXPECT_EQ(Calls(), expected);
  }
}

TEST_F(BoardTest, TraceRecordsEveryAccessAndWhichOnesAHandlerMade) {
  struct Handler {
    static void Irq3() {
      PortIn(0x2FA);
      PortOut(MasterCommandPort, NonSpecificEoi);
    }
  };
  SetInterruptVector(0x0B, &Handler::Irq3);
  // OUT2 is raised before the trace starts, so this write is missing from the expected list.
  PortOut(0x2FC, 0x08);
  StartPortTrace();
  // B0h leaves bit 3 clear, which lets IRQ 3 through.
  PortOut(MasterMaskPort, 0xB0);
  PortOut(0x2F9, 0x02);
  EXPECT_EQ(PortIn(0x80), 0xFF);
  StopPortTrace();
  PortOut(0x2F9, 0x00);
  // The handler's two accesses stand between the write that raised the interrupt and the read of
  // port 80h. Its read returns 02h, the code for an empty transmitter. The write after the trace
  // was stopped must not appear.
  const std::vector<PortAccess> expected = {
      {PortDirection::Out, 0x21, 0xB0, false}, {PortDirection::Out, 0x2F9, 0x02, false},
      {PortDirection::In, 0x2FA, 0x02, true},  {PortDirection::Out, 0x20, 0x20, true},
      {PortDirection::In, 0x80, 0xFF, false},
  };
  EXPECT_EQ(PortTrace(), expected);
}

TEST_F(BoardTest, AnIrqWithoutAProgramHandlerIsEndedByTheBios) {
  PortOut(MasterMaskPort, 0x00);
  Machine().Pics().SetLine(3, true);
  Tick();
  EXPECT_EQ(Machine().Pics().InService(0), 0x00);
  EXPECT_EQ(Machine().Processor().InterruptsTaken(), 1);
  Machine().Pics().SetLine(10, true);
  PortOut(SlaveMaskPort, 0x00);
  Tick();
  EXPECT_EQ(Machine().Pics().InService(0), 0x00);
  EXPECT_EQ(Machine().Pics().InService(1), 0x00) << "both controllers ended";
  EXPECT_EQ(Machine().Processor().InterruptsTaken(), 2);
}

TEST_F(BoardTest, ALineExchangesBytesAndModemLinesWithItsUartAtSafePoints) {
  ScriptedLine line;
  line.SetDataSetReady(false);
  AttachLine(2, &line);
  ProgramLine(0x2F8);
  // 90h is carrier (80h) plus CTS (10h), with DSR missing as set above. Reading the register also
  // clears its delta bits, which the exact comparison with 18h further down needs.
  EXPECT_EQ(PortIn(0x2FE) & 0xF0, 0x90) << "carrier and CTS from the line";
  PortOut(0x2FC, 0x03);
  EXPECT_TRUE(line.Dtr());
  EXPECT_TRUE(line.Rts());
  PortOut(0x2FC, 0x01);
  EXPECT_FALSE(line.Rts());

  line.QueueBytes("hi");
  EXPECT_EQ(PortIn(0x2FD) & 0x01, 0x01) << "the first byte is in";
  EXPECT_EQ(PortIn(0x2F8), 'h');
  EXPECT_EQ(PortIn(0x2FD) & 0x01, 0x00) << "the next one is still on the wire";
  ClockAdvanceNs(kCharacterNs);
  EXPECT_EQ(PortIn(0x2F8), 'i') << "a character time later it came in at that read's safe point";
  EXPECT_EQ(line.Waiting(), 0u);

  // The first byte starts on its way and the second waits behind it, so they reach the line one
  // character time apart.
  PortOut(0x2F8, 'o');
  PortOut(0x2F8, 'k');
  ClockAdvanceNs(kCharacterNs);
  Tick();
  EXPECT_EQ(line.Sent(), "o") << "one character time each";
  ClockAdvanceNs(kCharacterNs);
  Tick();
  EXPECT_EQ(line.Sent(), "ok");

  line.SetCarrier(false);
  // 18h is CTS still high (10h) and the carrier delta (08h).
  EXPECT_EQ(PortIn(0x2FE), 0x18) << "carrier gone, with its delta";
  AttachLine(2, nullptr);
  EXPECT_EQ(PortIn(0x2FE) & 0xF0, 0x00) << "nothing attached: no inputs";
}

TEST_F(BoardTest, APortIsPacedOnTheVirtualClockUnlessItsAttachmentSaysOtherwise) {
  struct Row {
    const char* name;
    std::optional<Pacing> asked;
    bool host_clock;
    Pacing pacing;
    const char* sent_at_once;  // of two bytes written back to back
  };
  const Row rows[] = {
      {"virtual clock, nothing asked", std::nullopt, false, Pacing::Paced, ""},
      {"virtual clock, asked for paced", Pacing::Paced, false, Pacing::Paced, ""},
      {"virtual clock, asked for unpaced", Pacing::Unpaced, false, Pacing::Unpaced, "ab"},
      {"host clock, nothing asked", std::nullopt, true, Pacing::Unpaced, "ab"},
      {"host clock, asked for paced", Pacing::Paced, true, Pacing::Paced, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.host_clock) ClockUseHost();
    ResetBoard();
    ScriptedLine line;
    AttachLine(1, &line, row.asked);
    // The slowest the UART goes, 5.7 seconds a character, so that the host
    // clock cannot finish one between two statements.
    ProgramLine(0x3F8, 0xFFFF);
    PortOut(0x3F8, 'a');
    PortOut(0x3F8, 'b');
    Tick();
    EXPECT_EQ(Machine().PacingOf(1), row.pacing);
    EXPECT_EQ(line.Sent(), row.sent_at_once);
    // The line is local to this round of the loop and must be detached before it goes away.
    AttachLine(1, nullptr);
    EXPECT_EQ(Machine().PacingOf(1), row.host_clock ? Pacing::Unpaced : Pacing::Paced)
        << "detached, the port goes back to the clock's way";
    ClockUseVirtual(DosDateTime{});
  }
}

TEST_F(BoardTest, TimedCallerBytesArriveFromTheirVirtualTime) {
  ScriptedLine line;
  AttachLine(1, &line);
  ProgramLine(0x3F8);
  int64_t start = ClockMonotonicMs();
  line.QueueBytesAt(start + 300, "Q");
  Tick();
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x00);
  ClockAdvanceMs(299);
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x00);
  ClockAdvanceMs(1);
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x01);
  EXPECT_EQ(PortIn(0x3F8), 'Q');
  ClockAdvanceNs(kCharacterNs);  // the receiver is ready for more and waits for nothing
  line.QueueBytesAt(start + 5000, "x");
  // The wait asks for ten seconds but ends at the byte's time, five seconds after the start.
  IdleWait(10000);
  EXPECT_EQ(ClockMonotonicMs(), start + 5000) << "an idle wait wakes for the byte";
}

TEST_F(BoardTest, ACallerThatHonoursRtsHoldsItsBytesWhileRtsIsLow) {
  ScriptedLine line;
  line.HonourRts(true);
  AttachLine(1, &line);
  ProgramLine(0x3F8);
  line.QueueBytes("ab");
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x00) << "RTS low";
  PortOut(0x3FC, 0x02);
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x01);
  // The first byte is already in the UART and stays readable; dropping RTS holds back only the
  // second.
  PortOut(0x3FC, 0x00);
  EXPECT_EQ(PortIn(0x3F8), 'a');
  // A full character time passes, so it is RTS and not the pacing that keeps the second byte out.
  ClockAdvanceNs(kCharacterNs);
  EXPECT_EQ(PortIn(0x3FD) & 0x01, 0x00) << "b is held";
  EXPECT_EQ(line.Waiting(), 1u);
}

}  // namespace
