/*
 * Runs the driver's open, close, speed and DTR routines against a simulated PC and checks the port
 * accesses they make and the state they leave. A test picks a COM port, may plant the registers
 * another program would have left, fills in the settings, then opens and closes the port. Results
 * are read from a trace of port accesses, from the simulated UART's registers and from the
 * driver's own records. The port table and settings must be filled before an open, and found state
 * planted before it too, since the first open is what saves it.
 */
#include "serial/serial_fixture.h"
#include "serial/trace_expect_fixture.h"

namespace {

using namespace serial_test;

constexpr uint8_t kFoundMcr = 0x05;  // DTR and OUT1
constexpr uint8_t kFoundIer = 0x01;
constexpr uint8_t kFoundLcr = 0x1A;  // 7 data bits, even parity
// The two bytes differ, so a swapped high and low half shows up, and 1047 is not in DivisorTable,
// so a restored divisor can't be mistaken for one the driver programmed.
constexpr uint16_t kFoundDivisor = 0x0417;
// Has OUT2 (0x08) set, so the open has something to take away: 0x0B becomes 0x03 until the close.
constexpr uint8_t kSiblingMcr = 0x0B;

// Pairs COM1 with COM3 and COM2 with COM4, the ports that share an IRQ.
int SiblingOf(int com) { return com <= 2 ? com + 2 : com - 2; }

class PortTest : public SerialTest {
 protected:
  // The UART, its sibling and the mask as another program left them.
  void LeaveFoundState(bool masked) {
    // The divisor goes in while the latch bit is set. Writing kFoundLcr, whose top bit is clear,
    // turns offset 1 back into the interrupt enable register, so kFoundIer must come after it.
    uint16_t base = Base();
    PortOut(base + 3, 0x80);
    PortOut(base + 0, kFoundDivisor & 0xFF);
    PortOut(base + 1, kFoundDivisor >> 8);
    PortOut(base + 3, kFoundLcr);
    PortOut(base + 1, kFoundIer);
    PortOut(base + 4, kFoundMcr);
    PortOut(ComBase[SiblingOf(com_) - 1] + 4, kSiblingMcr);
    // A plain shift is enough because COM1-4 use IRQs below 8, all on the master controller; IRQ 4
    // gives 0x10.
    uint8_t bit = static_cast<uint8_t>(1 << ComIrq[com_ - 1]);
    found_mask_ = masked ? BiosMasterMask | bit : BiosMasterMask & ~bit;
    PortOut(MasterMaskPort, found_mask_);
  }
  // Call only while the port is closed: ResetPortState forgets an installed handler without
  // putting the old vector back. Speed, parity and framing keep their earlier values.
  void Settings() {
    InitPortTable();
    ResetPortState();
    SerialSettings.Port = static_cast<uint8_t>(com_);
    SerialSettings.CtsRtsFlow = true;
  }
  // Set by LeaveFoundState; the mask a close must bring back.
  uint8_t found_mask_ = 0;
};

TEST_F(PortTest, OpenAndCloseTouchTheRegistersInTheDriversOrder) {
  for (int com = 1; com <= 4; ++com) {
    for (UartKind model : AllUartKinds) {
      for (bool masked : {true, false}) {
        SCOPED_TRACE("COM" + std::to_string(com) + " " + UartKindName(model) +
                     (masked ? " masked" : " unmasked"));
        SerialDriverInit();
        Rebuild(com, model);
        LeaveFoundState(masked);
        Settings();
        const uint16_t b = Base();
        const uint16_t s = ComBase[SiblingOf(com) - 1];
        const uint8_t bit = static_cast<uint8_t>(1 << ComIrq[com - 1]);
        const uint8_t vector = static_cast<uint8_t>(0x08 + ComIrq[com - 1]);
        InterruptHandler bios = GetInterruptVector(vector);

        StartPortTrace();
        // OpenPort is called directly, so the trace holds no release or purge accesses. Entry 3 is
        // 2400 bit/s, divisor 48, seen below as 0x30.
        OpenPort(static_cast<uint8_t>(com), 3, 'N', 8, 1);
        StopPortTrace();
        std::vector<Step> open = {
            // save what was found
            In(b + 4, kFoundMcr), In(b + 1, kFoundIer), In(b + 3, kFoundLcr),
            Out(b + 3, 0x80 | kFoundLcr), In(b + 1, kFoundDivisor >> 8),
            In(b + 0, kFoundDivisor & 0xFF), Out(b + 3, kFoundLcr), In(0x21, found_mask_),
            // FIFO off, identification read once
            Out(b + 2, 0x00), In(b + 2),
            // 2400 bit/s, 8N1
            Out(b + 3, 0x83), Out(b + 1, 0x00), Out(b + 0, 0x30), Out(b + 3, 0x03),
            Out(b + 1, 0x00),
            // type test
            Out(b + 2, 0x81)};
        // The top two identification bits settle the FIFO parts: 0xC1 is a 16550A, 0x81 a 16550.
        // The other two both answer 0x01 and are told apart by whether the scratch register gives
        // 0x7B back.
        switch (model) {
          case UartKind::Uart16550A:
            open.push_back(In(b + 2, 0xC1));
            break;
          case UartKind::Uart16550:
            open.push_back(In(b + 2, 0x81));
            break;
          case UartKind::Uart16450:
            open.insert(open.end(), {In(b + 2, 0x01), Out(b + 7, 0x7B), In(b + 7, 0x7B)});
            break;
          case UartKind::Uart8250:
            open.insert(open.end(), {In(b + 2, 0x01), Out(b + 7, 0x7B), In(b + 7, 0xFF)});
            break;
        }
        // The read-back shows the bit clear, so the unmask loop ends after one write. 0x0D enables
        // received data, line status and modem status but not transmit-empty, which is switched on
        // only when there is something to send.
        open.insert(open.end(), {
                                    // unmask: read, write, read back
                                    In(0x21, found_mask_),
                                    Out(0x21, found_mask_ & ~bit),
                                    In(0x21, found_mask_ & ~bit),
                                    Out(b + 4, 0x0B),
                                    Out(b + 1, 0x0D),
                                    // clear what the UART holds
                                    In(b + 5),
                                    In(b + 6),
                                    In(b + 2),
                                    In(b + 0),
                                    // the sibling on the same IRQ loses OUT2
                                    In(s + 4, kSiblingMcr),
                                    Out(s + 4, kSiblingMcr & ~0x08),
                                });
        EXPECT_TRACE(open);
        EXPECT_TRUE(UartType.Detected);
        EXPECT_EQ(UartType.Kind, model);
        EXPECT_EQ(UartType.HasFifo, UartKindHasFifo(model));
        EXPECT_EQ(GetInterruptVector(vector),
                  UartKindHasFifo(model) ? &UartFifoInterrupt : &UartInterrupt);
        EXPECT_TRUE(ComUart(com).FifoEnabled() == UartKindHasFifo(model))
            << "FIFO left on with 81h";
        EXPECT_EQ(LastModemStatus, 0xFF);

        StartPortTrace();
        ClosePort(UartRestore::AsFound);
        StopPortTrace();
        // the transmitter found idle, then the release
        std::vector<Step> close = {In(b + 5, 0x60),        In(0x21, found_mask_ & ~bit),
                                   Out(0x21, found_mask_), Out(b + 1, 0x00),
                                   In(b + 4, 0x0B),        Out(b + 4, 0x01)};
        if (UartKindHasFifo(model)) close.push_back(Out(b + 2, 0x00));
        // The found interrupt enable value is written before the latch goes on, because the same
        // address then takes the divisor's high byte.
        close.insert(close.end(),
                     {Out(s + 4, kSiblingMcr), Out(b + 4, kFoundMcr | 0x01), Out(b + 1, kFoundIer),
                      Out(b + 3, kFoundLcr | 0x80), Out(b + 1, kFoundDivisor >> 8),
                      Out(b + 0, kFoundDivisor & 0xFF), Out(b + 3, kFoundLcr)});
        EXPECT_TRACE(close);

        const Uart& u = ComUart(com);
        EXPECT_EQ(u.ModemControl(), kFoundMcr | 0x01) << "as found, DTR raised";
        EXPECT_EQ(u.InterruptEnable(), kFoundIer);
        EXPECT_EQ(u.LineControl(), kFoundLcr);
        EXPECT_EQ(u.Divisor(), kFoundDivisor);
        EXPECT_FALSE(u.FifoEnabled());
        EXPECT_EQ(Machine().Pics().Mask(0), found_mask_);
        EXPECT_EQ(ComUart(SiblingOf(com)).ModemControl(), kSiblingMcr);
        EXPECT_EQ(GetInterruptVector(vector), bios);
        EXPECT_FALSE(HandlerInstalled);
        EXPECT_FALSE(SavedUartState.Saved);
      }
    }
  }
}

// Speeds without a case of their own, such as 0, 150 and 14400, fall to the last entry, divisor 1.
// 49664 is 115200 cut to 16 bits (115200 - 65536), the value SetPortSpeed's parameter would hold.
TEST_F(PortTest, SpeedsProgramTheirDivisors) {
  struct Row {
    uint32_t speed;
    uint16_t divisor;
  };
  const Row rows[] = {
      {0, 1},     {110, 768}, {150, 1},   {300, 384}, {1200, 96}, {2400, 48}, {4800, 24},
      {9600, 12}, {14400, 1}, {19200, 6}, {28800, 1}, {38400, 3}, {57600, 2}, {49664, 1},
  };
  Rebuild(2);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speed);
    Settings();
    SerialSettings.Speed = row.speed;
    ApplyPortSettings();
    EXPECT_EQ(ComUart(2).Divisor(), row.divisor);
    // Also shows that the divisor latch bit was cleared again.
    EXPECT_EQ(ComUart(2).LineControl(), 0x03);
    ClosePort(UartRestore::AsFound);
  }
}

// The value is a sum: 'M', 8, 2 gives 0x28 + 0x03 + 0x04 = 0x2F. Unknown parity letters, lower
// case included, count as none; data bits other than 7 count as 8; stop bits other than 1 add
// 0x04.
TEST_F(PortTest, FramingSettingsGiveTheLineControlValue) {
  struct Row {
    char parity;
    int16_t data_bits, stop_bits;
    uint8_t lcr;
  };
  const Row rows[] = {
      {'N', 8, 1, 0x03}, {'E', 8, 1, 0x1B}, {'O', 7, 1, 0x0A}, {'M', 8, 2, 0x2F},
      {'S', 7, 2, 0x3E}, {'X', 5, 1, 0x03}, {'N', 8, 0, 0x07}, {'e', 7, 1, 0x02},
  };
  Rebuild(1);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, row.parity) + std::to_string(row.data_bits) +
                 std::to_string(row.stop_bits));
    Settings();
    SerialSettings.Parity = row.parity;
    SerialSettings.DataBits = row.data_bits;
    SerialSettings.StopBits = row.stop_bits;
    SetPortSpeed(9600);
    EXPECT_EQ(ComUart(1).LineControl(), row.lcr);
    EXPECT_EQ(ComUart(1).Divisor(), 12);
    ClosePort(UartRestore::AsFound);
  }
}

// The second SetPortSpeed releases the port first, which restores the registers and clears Saved.
// The new open therefore saves 0x0417 once more, not the 48 that 2400 bit/s had programmed.
TEST_F(PortTest, ASecondSpeedPutsTheFoundStateBackAndSavesItAgain) {
  Rebuild(1);
  LeaveFoundState(true);
  Settings();
  SetPortSpeed(2400);
  SetPortSpeed(19200);
  EXPECT_EQ(ComUart(1).Divisor(), 6);
  EXPECT_EQ(SavedUartState.DivisorHigh, kFoundDivisor >> 8) << "saved from the restored registers";
  EXPECT_EQ(SavedUartState.DivisorLow, kFoundDivisor & 0xFF);
  // Nonzero only because the release masked IRQ 4 again before the second open read the mask.
  EXPECT_EQ(SavedUartState.MaskBit, 0x10);
  EXPECT_EQ(ComUart(3).ModemControl(), kSiblingMcr & ~0x08);
  ClosePort(UartRestore::AsFound);
  EXPECT_EQ(ComUart(1).Divisor(), kFoundDivisor);
  EXPECT_EQ(ComUart(1).ModemControl(), kFoundMcr | 0x01);
  EXPECT_EQ(ComUart(3).ModemControl(), kSiblingMcr);
  EXPECT_EQ(Machine().Pics().Mask(0), found_mask_);
}

TEST_F(PortTest, CloseLeavesDtrLowWhenAsked) {
  Rebuild(1);
  LeaveFoundState(false);
  Settings();
  SerialSettings.DropDtrOnClose = true;
  SetPortSpeed(2400);
  ClosePort(UartRestore::AsFound);
  // 0x05 without DTR is 0x04. Restoring the found byte unchanged would raise the line again after
  // the close had dropped it.
  EXPECT_EQ(ComUart(1).ModemControl(), kFoundMcr & ~0x01);
  EXPECT_FALSE(caller_.Dtr());
}

// Before an open, the missing handler stops the release and the zero base address limits the
// purges to the rings. After a close the base address stays recorded, so there it is
// HandlerInstalled that keeps the second close off the ports.
TEST_F(PortTest, ReleaseAndCloseDoNothingWhileNoHandlerIsInstalled) {
  Rebuild(1);
  StartPortTrace();
  ReleasePort(UartRestore::AsFound, DtrAfterRelease::High);
  ClosePort(UartRestore::AsFound);
  PurgeReceive();
  PurgeTransmit();
  StopPortTrace();
  EXPECT_TRUE(PortTrace().empty());
  Settings();
  SetPortSpeed(2400);
  ClosePort(UartRestore::AsFound);
  StartPortTrace();
  ClosePort(UartRestore::AsFound);
  StopPortTrace();
  EXPECT_TRUE(PortTrace().empty()) << "a second close";
}

// A mask register whose bits stick, as on a controller that ignores writes.
uint8_t StuckMaskRead(void*, uint16_t) { return 0xFF; }
void StuckMaskWrite(void*, uint16_t, uint8_t) {}

TEST_F(PortTest, UnmaskingGivesUpAfterElevenWrites) {
  Rebuild(2);
  Machine().Bus().Claim(MasterMaskPort, 1, {StuckMaskRead, StuckMaskWrite, nullptr});
  Settings();
  StartPortTrace();
  SetPortSpeed(2400);
  StopPortTrace();
  // With no handler installed the release inside SetPortSpeed returns at once, so each mask write
  // counted here comes from the unmask loop.
  int writes = 0;
  for (const PortAccess& a : PortTrace())
    if (a.Direction == PortDirection::Out && a.Port == MasterMaskPort) ++writes;
  EXPECT_EQ(writes, 11);
  EXPECT_TRUE(HandlerInstalled) << "the open went on";
  EXPECT_EQ(ComUart(2).InterruptEnable(), 0x0D);
}

TEST_F(PortTest, DtrPulseIsHalfASecondLow) {
  Start(1);
  int64_t before = ClockMonotonicMs();
  // Taken before the pulse, so it is also the index of the pulse's first change.
  std::size_t changes = caller_.OutputChanges().size();
  PulseDtr();
  ASSERT_EQ(caller_.OutputChanges().size(), changes + 2);
  const auto& low = caller_.OutputChanges()[changes];
  const auto& high = caller_.OutputChanges()[changes + 1];
  EXPECT_FALSE(low.Dtr);
  EXPECT_TRUE(high.Dtr);
  EXPECT_TRUE(low.Rts && high.Rts) << "RTS untouched";
  EXPECT_EQ(low.AtMs, before);
  EXPECT_EQ(high.AtMs - low.AtMs, 500);
}

// Starting from 0x0B, only bit 0 moves; RTS and OUT2 stay set, and 7 is neither 0 nor 1, so the
// byte is written back unchanged.
TEST_F(PortTest, SetDtrRaisesLowersOrLeaves) {
  Start(2);
  SetDtr(0);
  EXPECT_EQ(ComUart(2).ModemControl(), 0x0A);
  SetDtr(7);
  EXPECT_EQ(ComUart(2).ModemControl(), 0x0A);
  SetDtr(1);
  EXPECT_EQ(ComUart(2).ModemControl(), 0x0B);
}

}  // namespace
