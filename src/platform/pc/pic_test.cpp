/*
 * Drives the 8259 pair as a program and its devices do: the tests raise IRQ lines on the board's
 * controllers, let a safe point take what is due, and compare the handlers that ran. The shared
 * handlers log their vector in decimal to Calls(), so 0Ch shows as "12". Acknowledging handlers
 * end their interrupt, while Silent ones leave it in service until the test ends it. Masks and the
 * interrupt flag have to be set before a line rises, since INT once raised stays up until it is
 * acknowledged.
 */
#include "platform/pc/pic.h"

#include "platform/pc/board_fixture.h"

namespace {

using PicTest = BoardTest;

TEST_F(PicTest, MasksDecideWhichRequestsReachTheProcessor) {
  struct Row {
    const char* name;
    int irq;
    uint8_t master_mask, slave_mask;
    bool taken;
    uint8_t vector;
  };
  // A set bit masks. The taken rows open only the bits they need: IRQ 10 is bit 2 of the slave and
  // passes through bit 2 of the master, so both masks are 0xFB and the vector is 70h + 2 = 72h.
  // The rows not taken do the reverse and close one bit, so nothing else can explain the silence.
  const Row rows[] = {
      {"IRQ 4 unmasked", 4, 0xEF, 0xFF, true, 0x0C},
      {"IRQ 4 masked", 4, 0x10, 0x00, false, 0},
      {"IRQ 3 unmasked", 3, 0xF7, 0xFF, true, 0x0B},
      {"IRQ 10 through the cascade", 10, 0xFB, 0xFB, true, 0x72},
      {"IRQ 10 with the cascade masked", 10, 0x04, 0x00, false, 0},
      {"IRQ 10 masked on the slave", 10, 0x00, 0x04, false, 0},
      {"IRQ 2 of the bus arrives as IRQ 9", 2, 0xFB, 0xFD, true, 0x71},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FreshInterrupts({{0x0B, &Acknowledging<0x0B>},
                     {0x0C, &Acknowledging<0x0C>},
                     {0x71, &Acknowledging<0x71>},
                     {0x72, &Acknowledging<0x72>}},
                    row.master_mask);
    // Written before the line rises: masking a request after INT is up would give the spurious
    // vector instead of nothing.
    PortOut(SlaveMaskPort, row.slave_mask);
    Machine().Pics().SetLine(row.irq, true);
    Tick();
    EXPECT_EQ(Calls(), row.taken ? std::vector<std::string>{std::to_string(row.vector)}
                                 : std::vector<std::string>{});
    EXPECT_EQ(PortIn(MasterMaskPort), row.master_mask) << "the mask reads back";
    EXPECT_EQ(PortIn(SlaveMaskPort), row.slave_mask);
    // For the slave's IRQs the bit checked here is the cascade's, bit 2, which Acknowledge sets on
    // the master.
    EXPECT_EQ(Machine().Pics().InService(0), 0) << "every taken IRQ was ended";
    Machine().Pics().SetLine(row.irq, false);
  }
}

TEST_F(PicTest, AnIrqInServiceHoldsBackItselfAndLowerOnesUntilItsEndOfInterrupt) {
  SetInterruptVector(0x0B, &Acknowledging<0x0B>);
  SetInterruptVector(0x0C, &Silent<0x0C>);
  SetInterruptVector(0x0D, &Acknowledging<0x0D>);
  PortOut(MasterMaskPort, 0x00);
  Machine().Pics().SetLine(4, true);
  Tick();
  Machine().Pics().SetLine(4, false);
  Machine().Pics().SetLine(4, true);  // a new edge while in service
  Machine().Pics().SetLine(5, true);
  Tick();
  EXPECT_EQ(Calls(), std::vector<std::string>({"12"})) << "IRQ 4 and 5 wait for IRQ 4's end";
  // The scan runs from IRQ 0 upwards and meets this request before the in-service bit 4. The
  // handler's own non-specific end then clears bit 3, the first one set, and leaves IRQ 4 in
  // service.
  Machine().Pics().SetLine(3, true);
  Tick();
  EXPECT_EQ(Calls(), std::vector<std::string>({"12", "11"})) << "IRQ 3 has higher priority";
  PortOut(MasterCommandPort, NonSpecificEoi);
  Tick();
  EXPECT_EQ(Calls(), std::vector<std::string>({"12", "11", "12"}))
      << "IRQ 4 again, still ahead of IRQ 5";
  PortOut(MasterCommandPort, NonSpecificEoi);
  Tick();
  EXPECT_EQ(Calls(), std::vector<std::string>({"12", "11", "12", "13"}));
}

TEST_F(PicTest, RequestsAreEdgesAndAWithdrawnOneIsForgotten) {
  SetInterruptVector(0x0C, &Acknowledging<0x0C>);
  PortOut(MasterMaskPort, 0x00);
  Machine().Pics().SetLine(4, true);
  Tick();
  Tick();
  EXPECT_EQ(Calls().size(), 1u) << "a line held high is one request";
  Machine().Pics().SetLine(4, false);
  Machine().Pics().SetLine(4, true);
  Tick();
  EXPECT_EQ(Calls().size(), 2u) << "a new rising edge is a new request";

  DisableInterrupts();
  Machine().Pics().SetLine(4, false);
  Machine().Pics().SetLine(4, true);
  Tick();
  EXPECT_EQ(Calls().size(), 2u) << "nothing is taken while the flag is clear";
  Machine().Pics().SetLine(4, false);
  // INT is still up, so the processor does get a vector, but it is IRQ 7's; the count shows that
  // the handler at 0Ch did not run.
  EnableInterrupts();
  EXPECT_EQ(Calls().size(), 2u) << "the request went away before it was taken";
  Machine().Pics().SetLine(4, true);
  EXPECT_EQ(Machine().Pics().Requests(0) & 0x10, 0x10);
  DisableInterrupts();
  Tick();
  EnableInterrupts();
  EXPECT_EQ(Calls().size(), 3u) << "taken when the flag is set again";
}

TEST_F(PicTest, ARequestThatGoesAwayBeforeTheCpuTakesItGivesTheSpuriousIrq7) {
  struct Row {
    const char* name;
    bool line_falls, masked;
    const char* vector;  // the handler that ran
    uint8_t in_service;
  };
  const Row rows[] = {
      {"still there when the flag is set", false, false, "12", 0x10},
      {"its line fell first", true, false, "15", 0x00},
      {"masked first", false, true, "15", 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // 0xEF keeps IRQ 7 itself masked, so a call of 0Fh can only be the spurious one.
    FreshInterrupts({{0x0C, &Silent<0x0C>}, {0x0F, &Silent<0x0F>}}, 0xEF);
    DisableInterrupts();
    Machine().Pics().SetLine(4, true);
    Tick();
    if (row.line_falls) Machine().Pics().SetLine(4, false);
    if (row.masked) PortOut(MasterMaskPort, 0xFF);
    EnableInterrupts();
    EXPECT_EQ(Calls(), std::vector<std::string>({row.vector}));
    EXPECT_EQ(Machine().Pics().InService(0), row.in_service);
    // In the masked row the request is still latched, but the mask holds it back and the first
    // acknowledge dropped INT.
    Tick();
    EXPECT_EQ(Calls().size(), 1u) << "and only once";
  }
}

TEST_F(PicTest, TheBiosEndsARealIrq7AndLeavesASpuriousOneAlone) {
  PortOut(MasterMaskPort, 0x6F);  // IRQ 4 and IRQ 7 enabled
  DisableInterrupts();
  Machine().Pics().SetLine(4, true);
  Tick();
  Machine().Pics().SetLine(4, false);
  StartPortTrace();
  EnableInterrupts();
  StopPortTrace();
  EXPECT_EQ(Machine().Processor().InterruptsTaken(), 1);
  EXPECT_TRUE(PortTrace().empty()) << "no end-of-interrupt for a spurious IRQ 7";

  Machine().Pics().SetLine(7, true);
  StartPortTrace();
  Tick();
  StopPortTrace();
  const std::vector<PortAccess> expected = {{PortDirection::Out, 0x20, 0x20, true},
                                            {PortDirection::In, 0x80, 0xFF, false}};
  EXPECT_EQ(PortTrace(), expected) << "a real IRQ 7 is ended";
  EXPECT_EQ(Machine().Pics().InService(0), 0x00);
}

TEST_F(PicTest, HandlersRunWithTheFlagClearAndAreNeverNested) {
  // Static because the handler is a plain function and cannot capture locals; each starts at the
  // opposite of the expected value, so a handler that never ran fails the test.
  static bool flag_inside = true;
  static bool in_handler_inside = false;
  struct Handlers {
    static void Irq4() {
      flag_inside = InterruptsEnabled();
      in_handler_inside = InInterruptHandler();
      BoardTest::Calls().push_back("4 begins");
      // IRQ 3 outranks the IRQ 4 in service, so the controller does offer it; only the rule
      // against nesting makes it wait.
      Machine().Pics().SetLine(3, true);
      BoardTest::Tick();   // a safe point inside the handler takes nothing
      EnableInterrupts();  // nor does enabling inside it
      BoardTest::Calls().push_back("4 ends");
      PortOut(MasterCommandPort, NonSpecificEoi);
    }
  };
  SetInterruptVector(0x0C, &Handlers::Irq4);
  SetInterruptVector(0x0B, &Acknowledging<0x0B>);
  PortOut(MasterMaskPort, 0x00);
  Machine().Pics().SetLine(4, true);
  Tick();
  EXPECT_FALSE(flag_inside);
  EXPECT_TRUE(in_handler_inside);
  EXPECT_TRUE(InterruptsEnabled()) << "the flag is back after the handler";
  EXPECT_FALSE(InInterruptHandler());
  EXPECT_EQ(Calls(), std::vector<std::string>({"4 begins", "4 ends", "11"}));
}

TEST_F(PicTest, CommandPortReadsRequestsOrInServiceAsSelected) {
  SetInterruptVector(0x0C, &Silent<0x0C>);
  PortOut(MasterMaskPort, 0x00);
  Machine().Pics().SetLine(4, true);
  Tick();
  Machine().Pics().SetLine(3, true);
  // Every port access is a safe point, so with the flag set IRQ 3 would be taken before the first
  // read could show it waiting.
  DisableInterrupts();
  PortOut(MasterCommandPort, 0x0A);
  EXPECT_EQ(PortIn(MasterCommandPort), 0x08) << "IRR: IRQ 3 waiting";
  PortOut(MasterCommandPort, 0x0B);
  EXPECT_EQ(PortIn(MasterCommandPort), 0x10) << "ISR: IRQ 4 in service";
  // 0x64 is 3 in the top three bits, a specific end, and level 4 in the low three. The read after
  // it still returns the ISR, as the selection lasts until changed.
  PortOut(MasterCommandPort, 0x64);  // specific end of IRQ 4
  EXPECT_EQ(PortIn(MasterCommandPort), 0x00);
  EnableInterrupts();
}

TEST_F(PicTest, ReinitialisationClearsTheMaskAndTakesANewBase) {
  SetInterruptVector(0x54, &Acknowledging<0x54>);
  // The three data writes must follow in this order and number, since a word left out would make
  // the next mask write count as an initialisation word. IRQ 4 then gives 50h + 4 = 54h, logged as
  // "84".
  PortOut(MasterCommandPort, 0x11);  // ICW1: edge, cascade, ICW4 follows
  PortOut(MasterMaskPort, 0x50);     // ICW2: base 50h
  PortOut(MasterMaskPort, 0x04);     // ICW3: slave on IRQ 2
  PortOut(MasterMaskPort, 0x01);     // ICW4: 8086 mode
  EXPECT_EQ(PortIn(MasterMaskPort), 0x00);
  Machine().Pics().SetLine(4, true);
  Tick();
  EXPECT_EQ(Calls(), std::vector<std::string>({"84"}));
  PortOut(MasterMaskPort, 0xFF);
  EXPECT_EQ(PortIn(MasterMaskPort), 0xFF) << "after the init words, writes set the mask again";
}

}  // namespace
