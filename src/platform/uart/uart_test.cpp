#include "platform/uart/uart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint8_t Iir(Uart& u) { return u.Read(UartReg::Identification); }

// Shifts everything out; returns what reached the line.
std::string Drain(Uart& u) {
  std::string out;
  uint8_t b;
  while (u.TransmitPending())
    if (u.ShiftOut(b)) out += static_cast<char>(b);
  return out;
}

TEST(UartChipModel, IdentificationReportsTheHighestPrioritySource) {
  struct Row {
    const char* name;
    uint8_t ier;
    bool line_error, data, transmit_empty, modem_delta;
    uint8_t expected;
  };
  const Row rows[] = {
      {"nothing pending", 0x0F, false, false, false, false, 0x01},
      {"sources present but none enabled", 0x00, true, true, true, true, 0x01},
      {"modem status alone", 0x0F, false, false, false, true, 0x00},
      {"transmit empty beats modem status", 0x0F, false, false, true, true, 0x02},
      {"received data beats transmit empty", 0x0F, false, true, true, true, 0x04},
      {"line status beats received data", 0x0F, true, true, true, true, 0x06},
      {"disabled line status does not hide data", 0x0B, true, true, true, true, 0x04},
      {"disabled data does not hide transmit empty", 0x0E, false, true, true, false, 0x02},
      {"modem status alone when the rest is disabled", 0x08, true, true, true, true, 0x00},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Uart u(UartKind::Uart16450);
    if (row.data || row.line_error) u.ReceiveByte('a');
    if (row.line_error) u.ReceiveByte('b');  // overrun: no FIFO
    if (!row.transmit_empty) u.Write(UartReg::Data, 'x');
    if (row.modem_delta) u.SetModemInputs({.Dcd = true});
    u.Write(UartReg::InterruptEnable, row.ier);
    EXPECT_EQ(u.InterruptOutput(), row.expected != 0x01) << "INTR follows the identification";
    EXPECT_EQ(Iir(u), row.expected);
  }
}

TEST(UartChipModel, FifoBitsScratchAndFifoPresencePerChip) {
  struct Row {
    UartKind chip;
    uint8_t iir_fifo_bits;  // after FCR 81h, with nothing pending
    bool scratch_keeps;
  };
  const Row rows[] = {
      {UartKind::Uart8250, 0x00, false},
      {UartKind::Uart16450, 0x00, true},
      {UartKind::Uart16550, 0x80, true},  // the plain 16550's FIFO bits read 80h
      {UartKind::Uart16550A, 0xC0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(UartKindName(row.chip));
    Uart u(row.chip);
    EXPECT_EQ(Iir(u), 0x01) << "FIFOs off after reset";
    u.Write(UartReg::FifoControl, 0x81);
    EXPECT_EQ(Iir(u), row.iir_fifo_bits | 0x01);
    u.Write(UartReg::FifoControl, 0x00);
    EXPECT_EQ(Iir(u), 0x01) << "FIFOs off again";
    u.Write(UartReg::Scratch, 0x7B);
    EXPECT_EQ(u.Read(UartReg::Scratch) == 0x7B, row.scratch_keeps);
  }
}

TEST(UartChipModel, ReceiveFifoInterruptsAtItsTriggerLevelAndTimesOutBelowIt) {
  struct Row {
    const char* name;
    uint8_t fcr;
    int trigger;
  };
  const Row rows[] = {{"trigger 1", 0x01, 1},
                      {"trigger 4", 0x41, 4},
                      {"trigger 8", 0x81, 8},
                      {"trigger 14", 0xC1, 14}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Uart u(UartKind::Uart16550A);
    u.Write(UartReg::FifoControl, row.fcr);
    u.Write(UartReg::InterruptEnable, 0x01);
    for (int i = 0; i < row.trigger - 1; ++i) u.ReceiveByte(static_cast<uint8_t>('a' + i));
    EXPECT_EQ(Iir(u) & 0x0F, 0x01) << "below the trigger level";
    u.ReceiveByte('z');
    EXPECT_EQ(Iir(u) & 0x0F, 0x04) << "at the trigger level";
    u.Read(UartReg::Data);
    if (row.trigger > 1) {
      EXPECT_EQ(Iir(u) & 0x0F, 0x01) << "one read takes it below the level";
      u.ReceiveIdle();
      EXPECT_EQ(Iir(u) & 0x0F, 0x0C) << "a quiet character time gives the time-out";
      u.Read(UartReg::Data);
      EXPECT_EQ(Iir(u) & 0x0F, 0x01) << "a read clears the time-out";
    }
  }
}

TEST(UartChipModel, ReceivedCharactersComeOutInOrderAndAFullReceiverOverruns) {
  struct Row {
    const char* name;
    uint8_t fcr;
    int capacity;
    uint8_t kept_after_overrun;  // the first character read after the overrun
  };
  const Row rows[] = {
      {"no FIFO: the new character replaces the old", 0x00, 1, 'B'},
      {"FIFO: the new character is lost", 0x01, 16, 'a'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Uart u(UartKind::Uart16550A);
    u.Write(UartReg::FifoControl, row.fcr);
    for (int i = 0; i < row.capacity; ++i) {
      EXPECT_TRUE(u.ReceiveRoom());
      u.ReceiveByte(static_cast<uint8_t>('a' + i));
    }
    EXPECT_FALSE(u.ReceiveRoom());
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x03, 0x01) << "data ready, no overrun yet";
    u.ReceiveByte('B');
    u.Write(UartReg::InterruptEnable, 0x04);
    EXPECT_EQ(Iir(u) & 0x0F, 0x06) << "line status interrupt";
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x03, 0x03) << "overrun and data ready";
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x02, 0x00) << "reading LSR cleared the overrun";
    EXPECT_EQ(Iir(u) & 0x0F, 0x01) << "and its interrupt";
    EXPECT_EQ(u.Read(UartReg::Data), row.kept_after_overrun);
    for (int i = 1; i < row.capacity; ++i) EXPECT_EQ(u.Read(UartReg::Data), 'a' + i);
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x01, 0x00) << "empty";
  }
}

TEST(UartChipModel, TransmitEmptyInterruptRisesWithTheEnableAndClearsOnIdentificationOrWrite) {
  for (UartKind chip : AllUartKinds) {
    SCOPED_TRACE(UartKindName(chip));
    Uart u(chip);
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x60, 0x60) << "THR and transmitter empty";
    u.Write(UartReg::InterruptEnable, 0x02);
    EXPECT_TRUE(u.InterruptOutput()) << "enabling with THR empty raises it at once";
    EXPECT_EQ(Iir(u), 0x02);
    EXPECT_FALSE(u.InterruptOutput()) << "reading the identification acknowledged it";
    EXPECT_EQ(Iir(u), 0x01);

    u.Write(UartReg::Data, 'x');
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x60, 0x00) << "THR full";
    EXPECT_FALSE(u.InterruptOutput());
    EXPECT_EQ(Drain(u), "x");
    EXPECT_TRUE(u.InterruptOutput()) << "THR emptied";
    u.Write(UartReg::Data, 'y');
    EXPECT_FALSE(u.InterruptOutput()) << "writing THR acknowledged it";
    EXPECT_EQ(Drain(u), "y");
    u.Write(UartReg::InterruptEnable, 0x00);
    EXPECT_FALSE(u.InterruptOutput()) << "disabled";
  }
}

TEST(UartChipModel, IdentificationAcknowledgesTransmitEmptyOnlyWhenItIsReported) {
  Uart u(UartKind::Uart16450);
  u.ReceiveByte('a');
  u.Write(UartReg::InterruptEnable, 0x03);
  EXPECT_EQ(Iir(u), 0x04) << "received data is reported first";
  u.Read(UartReg::Data);
  EXPECT_EQ(Iir(u), 0x02) << "transmit empty was still pending";
  EXPECT_EQ(Iir(u), 0x01);
}

TEST(UartChipModel, TransmitFifoHoldsSixteenAndSendsInOrder) {
  Uart u(UartKind::Uart16550A);
  u.Write(UartReg::FifoControl, 0x01);
  for (int i = 0; i < 17; ++i) u.Write(UartReg::Data, static_cast<uint8_t>('a' + i));
  EXPECT_EQ(Drain(u), "abcdefghijklmnop") << "the 17th byte found the FIFO full";
  u.Write(UartReg::Data, '1');
  u.Write(UartReg::FifoControl, 0x05);
  EXPECT_FALSE(u.TransmitPending()) << "FCR 04h empties the transmit FIFO";
}

TEST(UartChipModel, ModemStatusDeltasFollowInputChangesAndClearOnRead) {
  struct Row {
    const char* name;
    ModemInputs before, after;
    uint8_t msr;
  };
  const Row rows[] = {
      {"carrier rises", {}, {.Dcd = true}, 0x88},
      {"carrier drops", {.Dcd = true}, {}, 0x08},
      {"CTS rises", {}, {.Cts = true}, 0x11},
      {"DSR drops", {.Dsr = true}, {}, 0x02},
      {"ring starts: no delta on the leading edge", {}, {.Ri = true}, 0x40},
      {"ring ends: trailing edge", {.Ri = true}, {}, 0x04},
      {"all rise", {}, {true, true, true, true}, 0xFB},
      {"no change", {.Cts = true}, {.Cts = true}, 0x10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Uart u(UartKind::Uart16550A);
    u.SetModemInputs(row.before);
    u.Read(UartReg::ModemStatus);
    u.Write(UartReg::InterruptEnable, 0x08);
    u.SetModemInputs(row.after);
    EXPECT_EQ(u.InterruptOutput(), (row.msr & 0x0F) != 0);
    EXPECT_EQ(u.Read(UartReg::ModemStatus), row.msr);
    EXPECT_EQ(u.Read(UartReg::ModemStatus), row.msr & 0xF0) << "deltas cleared by the read";
    EXPECT_FALSE(u.InterruptOutput());
  }
}

TEST(UartChipModel, LoopbackFeedsOutputsToInputsAndTransmitterToReceiver) {
  struct Row {
    const char* name;
    uint8_t mcr;  // with loopback
    uint8_t msr_status;
  };
  const Row rows[] = {
      {"DTR gives DSR", 0x11, 0x20},  {"RTS gives CTS", 0x12, 0x10}, {"OUT1 gives RI", 0x14, 0x40},
      {"OUT2 gives DCD", 0x18, 0x80}, {"all", 0x1F, 0xF0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Uart u(UartKind::Uart16450);
    u.SetModemInputs({true, true, true, true});
    u.Write(UartReg::ModemControl, row.mcr);
    EXPECT_EQ(u.Read(UartReg::ModemStatus) & 0xF0, row.msr_status)
        << "the line's inputs are ignored";
    EXPECT_FALSE(u.DtrOutput() || u.RtsOutput() || u.Out1Output() || u.Out2Output())
        << "the outputs are held inactive outside";
    EXPECT_FALSE(u.ReceiveRoom()) << "the receiver does not listen to the line";
    u.Write(UartReg::Data, 'L');
    EXPECT_EQ(Drain(u), "") << "nothing reaches the line";
    EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x01, 0x01);
    EXPECT_EQ(u.Read(UartReg::Data), 'L') << "the byte came back to the receiver";
  }
  Uart u(UartKind::Uart16450);
  u.Write(UartReg::ModemControl, 0x0B);
  EXPECT_TRUE(u.DtrOutput() && u.RtsOutput() && u.Out2Output() && !u.Out1Output())
      << "without loopback";
}

TEST(UartChipModel, DivisorLatchSwitchesOffsetsZeroAndOne) {
  Uart u(UartKind::Uart16550A);
  u.Write(UartReg::InterruptEnable, 0x05);
  u.Write(UartReg::LineControl, 0x83);
  u.Write(UartReg::Data, 0x30);
  u.Write(UartReg::InterruptEnable, 0x01);
  EXPECT_EQ(u.Read(UartReg::Data), 0x30);
  EXPECT_EQ(u.Read(UartReg::InterruptEnable), 0x01);
  EXPECT_FALSE(u.TransmitPending()) << "the divisor write did not transmit";
  u.Write(UartReg::LineControl, 0x03);
  EXPECT_EQ(u.Divisor(), 0x0130);
  EXPECT_EQ(u.Read(UartReg::InterruptEnable), 0x05) << "IER kept";
  EXPECT_EQ(u.Read(UartReg::LineControl), 0x03);
}

}  // namespace
