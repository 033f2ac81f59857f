/*
 * Drives the UART model through its registers, pins and clock, and checks what a program at the
 * ports, the line and the interrupt pin would each see. A test puts the chip in a state by
 * register writes and received characters, moves time by hand to a chosen nanosecond, then
 * compares status bits, interrupt identification and transmitted bytes with expected values. Time
 * stands still between calls that advance it, so writes made in a row happen at one instant.
 * Reading a register can itself change the chip, so the order of the checks is part of each test.
 * Most cases are table rows, with a trace naming the row that failed.
 */
#include "platform/uart/uart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uart/character_time.h"

namespace {

// A chip on the bench: what leaves its output pin is recorded, its baud
// generator runs (9600 bit/s, 8N1) and its time starts at 0.
class Bench {
 public:
  // The chip starts with a divisor of 0, which stops its baud generator, so the format set here is
  // what lets characters move at all. FIFOs stay off until a test turns them on.
  explicit Bench(UartKind chip, Pacing pacing = Pacing::Paced) : u(chip) {
    u.ConnectTransmit({Record, this});
    u.SetPacing(pacing);
    SetFormat(12, 0x03);
  }
  // The chip holds this object's address as the context of its output pin. A copy's chip would go
  // on recording into the original bench.
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  // Offsets 0 and 1 reach the divisor while bit 7 of the line control is set, so that bit goes on
  // first and off last. Without the final write, later data writes would change the divisor
  // instead of being transmitted. Divisor 384 (0x180) goes in as 0x80 and then 0x01.
  void SetFormat(uint16_t divisor, uint8_t lcr) {
    u.Write(UartReg::LineControl, 0x80 | lcr);
    u.Write(UartReg::Data, divisor & 0xFF);
    u.Write(UartReg::InterruptEnable, divisor >> 8);
    u.Write(UartReg::LineControl, lcr);
  }
  // Not a neutral peek: when transmit empty is the source reported, this read acknowledges it, and
  // a second read gives another answer.
  uint8_t Iir() { return u.Read(UartReg::Identification); }
  // Reading also clears the error bits, so a test that looks at them twice sees them once.
  uint8_t Lsr() { return u.Read(UartReg::LineStatus); }
  // A character from the line as soon as the receiver can take it.
  void Receive(uint8_t byte, ReceiveFault fault = ReceiveFault::None) {
    // Jumps from one chip event to the next until the receiver is ready, which may also finish
    // characters being transmitted. The bound and the check for -1 end the loop when the receiver
    // can never become ready, as in loopback or with a divisor of 0.
    for (int i = 0; i < 100 && !u.ReceiverReady() && u.NextEventAt() >= 0; ++i)
      u.AdvanceTo(u.NextEventAt());
    // A failed assertion here returns from this helper but not from the test calling it, which
    // goes on without the character.
    ASSERT_TRUE(u.ReceiverReady());
    u.ReceiveByte(byte, fault);
  }
  // Lets time run until the chip has nothing left to do.
  void RunDry() {
    // The bound keeps a chip that schedules events without end from hanging the test. Pending FIFO
    // time-outs fall due here as well as transmitted characters.
    for (int i = 0; i < 1000 && u.NextEventAt() >= 0; ++i) u.AdvanceTo(u.NextEventAt());
  }

  Uart u;
  std::string sent;

 private:
  // The output pin takes a plain function pointer, so this is static and gets its bench back
  // through the context.
  static void Record(void* self, uint8_t byte) {
    static_cast<Bench*>(self)->sent += static_cast<char>(byte);
  }
};

// Checks each boundary one nanosecond before and exactly at its time, for every chip at each speed
// and format, so an error in rounding or in the order of events shows.
TEST(UartChipModel, CharacterTimeAndTheTimeFromAWriteToThreAndTemt) {
  struct Format {
    const char* name;
    uint8_t lcr;
  };
  // The line control sets the bits on the wire: a start bit, the data bits, a parity bit if
  // enabled, and the stop bits. 5N1 is 1+5+1 = 7 bits, 7E1 is 1+7+1+1 = 10, 8N2 is 11, and 5 data
  // bits with the two-stop flag give 7.5.
  const Format formats[] = {
      {"5N1", 0x00}, {"7E1", 0x1A}, {"8N1", 0x03}, {"8N2", 0x07}, {"5N1.5", 0x04},
  };
  struct Speed {
    int bps;
    uint16_t divisor;
    int64_t ns[5];  // one character, in the order of the formats
  };
  // The speed is 115200 divided by the divisor, and times are rounded to the nearest nanosecond.
  // For example 7.5 bits at 38400 bit/s last 195312.5 ns, listed as 195313.
  const Speed speeds[] = {
      {300, 384, {23333333, 33333333, 33333333, 36666667, 25000000}},
      {2400, 48, {2916667, 4166667, 4166667, 4583333, 3125000}},
      {38400, 3, {182292, 260417, 260417, 286458, 195313}},
      {115200, 1, {60764, 86806, 86806, 95486, 65104}},
  };
  for (UartKind chip : AllUartKinds) {
    // THR or the FIFO, and behind it the shift register.
    const int held = UartKindHasFifo(chip) ? 16 : 1;
    for (const Speed& speed : speeds) {
      for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(std::string(UartKindName(chip)) + " " + formats[f].name + " at " +
                     std::to_string(speed.bps));
        const int64_t ct = speed.ns[f];
        EXPECT_EQ(CharacterTimeNs(speed.divisor, formats[f].lcr), ct);
        Bench b(chip);
        b.SetFormat(speed.divisor, formats[f].lcr);
        if (held > 1) b.u.Write(UartReg::FifoControl, 0x01);
        b.u.AdvanceTo(1000);
        const int64_t t0 = b.u.Now();
        // Writes one more character than is held, since the first passes straight into the shift
        // register: 2 without a FIFO, 17 with one. The transmitter is then exactly full and
        // nothing is lost.
        for (int i = 0; i <= held; ++i) b.u.Write(UartReg::Data, static_cast<uint8_t>('a' + i));
        EXPECT_EQ(b.Lsr() & 0x60, 0x00);
        b.u.AdvanceTo(t0 + held * ct - 1);
        EXPECT_EQ(b.Lsr() & 0x60, 0x00) << "THRE not before its time";
        // With 17 characters, 16 have left after 16 character times and the last has just moved
        // into the shift register. The FIFO is then empty (0x20) while the transmitter is still
        // busy (0x40 clear).
        b.u.AdvanceTo(t0 + held * ct);
        EXPECT_EQ(b.Lsr() & 0x60, 0x20) << "THRE, with the last character still shifting";
        b.u.AdvanceTo(t0 + (held + 1) * ct - 1);
        EXPECT_EQ(b.Lsr() & 0x60, 0x20);
        b.u.AdvanceTo(t0 + (held + 1) * ct);
        EXPECT_EQ(b.Lsr() & 0x60, 0x60) << "TEMT";
        EXPECT_EQ(b.sent.size(), static_cast<std::size_t>(held + 1));
        EXPECT_EQ(b.u.NextEventAt(), -1) << "nothing more to do";
      }
    }
  }
}

TEST(UartChipModel, AFullTransmitterLosesBytesAsTheChipDoes) {
  struct Row {
    const char* name;
    UartKind chip;
    uint8_t fcr;
    int written;
    std::string sent;
  };
  // All writes come at one instant, so nothing drains between them. Without a FIFO, 'a' shifts and
  // each later byte overwrites the one in THR, leaving "ad" of four. With one, 'a' shifts, 'b' to
  // 'q' fill the 16 places, and 'r' and 's' are dropped.
  const Row rows[] = {
      {"8250: the byte waiting in THR is replaced", UartKind::Uart8250, 0x00, 4, "ad"},
      {"16450 likewise", UartKind::Uart16450, 0x00, 3, "ac"},
      {"16550A with its FIFO off likewise", UartKind::Uart16550A, 0x00, 3, "ac"},
      {"16550A: a full FIFO drops the byte written", UartKind::Uart16550A, 0x01, 19,
       "abcdefghijklmnopq"},
      {"16550 likewise", UartKind::Uart16550, 0x01, 18, "abcdefghijklmnopq"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b(row.chip);
    b.u.Write(UartReg::FifoControl, row.fcr);
    for (int i = 0; i < row.written; ++i) b.u.Write(UartReg::Data, static_cast<uint8_t>('a' + i));
    b.RunDry();
    EXPECT_EQ(b.sent, row.sent) << "the first went straight into the shift register";
  }
  Bench b(UartKind::Uart16550A);
  b.u.Write(UartReg::FifoControl, 0x01);
  for (char c : std::string("xyz")) b.u.Write(UartReg::Data, static_cast<uint8_t>(c));
  // 0x05 is the enable bit with the transmit clear. The enable has to stay set, or the write would
  // turn the FIFOs off as well. 'x' is already shifting, so 'y' and 'z' are what is lost.
  b.u.Write(UartReg::FifoControl, 0x05);
  EXPECT_EQ(b.Lsr() & 0x60, 0x20) << "FCR 04h empties the FIFO, not the shift register";
  b.RunDry();
  EXPECT_EQ(b.sent, "x");
}

// A stopped baud generator must hold a byte rather than lose it, and must report no next event, or
// a loop that waits for events would spin.
TEST(UartChipModel, ADivisorOfZeroStopsBothDirections) {
  Bench b(UartKind::Uart16550A);
  b.SetFormat(0, 0x03);
  b.u.Write(UartReg::Data, 'a');
  b.u.AdvanceTo(1000000000);
  EXPECT_EQ(b.sent, "");
  EXPECT_EQ(b.Lsr() & 0x60, 0x00) << "the byte waits in THR";
  EXPECT_FALSE(b.u.ReceiverReady());
  EXPECT_EQ(b.u.NextEventAt(), -1);
  // Writing the new divisor goes through offsets 0 and 1 with the latch bit set, so it does not
  // disturb the byte waiting in THR.
  b.SetFormat(12, 0x03);
  EXPECT_EQ(b.Lsr() & 0x60, 0x20) << "the clock runs: into the shift register";
  b.RunDry();
  EXPECT_EQ(b.sent, "a");
  EXPECT_TRUE(b.u.ReceiverReady());
}

TEST(UartChipModel, WordLengthMasksDataBothWays) {
  struct Row {
    uint8_t lcr;
    uint8_t carried;
  };
  // The low two bits of the line control give 5 to 8 data bits, and the mask keeps that many low
  // bits: 5 bits carry 0x1F of 0xFF.
  const Row rows[] = {{0x00, 0x1F}, {0x01, 0x3F}, {0x02, 0x7F}, {0x03, 0xFF}};
  for (const Row& row : rows) {
    SCOPED_TRACE(5 + row.lcr);
    Bench b(UartKind::Uart16450);
    b.SetFormat(12, row.lcr);
    b.u.Write(UartReg::Data, 0xFF);
    b.RunDry();
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(b.sent[0]), row.carried) << "sent";
    b.Receive(0xFF);
    EXPECT_EQ(b.u.Read(UartReg::Data), row.carried) << "received";
  }
}

TEST(UartChipModel, IdentificationReportsTheHighestPrioritySource) {
  struct Row {
    const char* name;
    uint8_t ier;
    bool line_error, data, transmit_empty, modem_delta;
    uint8_t expected;
  };
  // The table pairs the sources present with those enabled. The priority runs from line status
  // through received data and transmit empty to modem status, and a source that is not enabled
  // must not hide a lower one that is.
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
    Bench b(UartKind::Uart16450);
    if (row.data || row.line_error) b.Receive('a');
    // Waiting for the second character lets a character time pass. Filling the transmitter before
    // this would let 'x' finish and 'y' move on, and THR would be empty again.
    if (row.line_error) b.Receive('b');  // overrun: no FIFO
    if (!row.transmit_empty) {
      // One for the shift register, one to wait in THR.
      b.u.Write(UartReg::Data, 'x');
      b.u.Write(UartReg::Data, 'y');
    }
    if (row.modem_delta) b.u.SetModemInputs({.Dcd = true});
    // Enabled last, so the interrupt has to come from conditions that already exist, not just from
    // events that happen after the enable.
    b.u.Write(UartReg::InterruptEnable, row.ier);
    // The pin is looked at before the identification is read, because that read acknowledges
    // transmit empty and would drop the pin in the rows expecting 0x02.
    EXPECT_EQ(b.u.InterruptOutput(), row.expected != 0x01) << "INTR follows the identification";
    EXPECT_EQ(b.Iir(), row.expected);
  }
}

TEST(UartChipModel, FifoBitsScratchAndFifoPresencePerChip) {
  struct Row {
    UartKind chip;
    uint8_t iir_fifo_bits;  // after FCR 81h, with nothing pending
    bool scratch_keeps;
  };
  // The top two identification bits tell the chips apart, and with them the scratch register: the
  // 8250 has none, so its row asks merely that the written value does not come back.
  const Row rows[] = {
      {UartKind::Uart8250, 0x00, false},
      {UartKind::Uart16450, 0x00, true},
      {UartKind::Uart16550, 0x80, true},  // the plain 16550's FIFO bits read 80h
      {UartKind::Uart16550A, 0xC0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(UartKindName(row.chip));
    Uart u(row.chip);
    EXPECT_EQ(u.Read(UartReg::Identification), 0x01) << "FIFOs off after reset";
    u.Write(UartReg::FifoControl, 0x81);
    EXPECT_EQ(u.Read(UartReg::Identification), row.iir_fifo_bits | 0x01);
    u.Write(UartReg::FifoControl, 0x00);
    EXPECT_EQ(u.Read(UartReg::Identification), 0x01) << "FIFOs off again";
    u.Write(UartReg::Scratch, 0x7B);
    EXPECT_EQ(u.Read(UartReg::Scratch) == 0x7B, row.scratch_keeps);
  }
}

TEST(UartChipModel, TheReceiverTakesOneCharacterPerCharacterTime) {
  Bench b(UartKind::Uart16550A);
  b.SetFormat(48, 0x03);  // 2400 bit/s
  const int64_t ct = 4166667;
  b.u.Write(UartReg::FifoControl, 0x01);
  b.u.AdvanceTo(5000);
  ASSERT_TRUE(b.u.ReceiverReady());
  b.u.ReceiveByte('a');
  EXPECT_FALSE(b.u.ReceiverReady());
  // The moment the receiver becomes ready again counts as an event, so a driver that sleeps until
  // the next event wakes in time to deliver the next character.
  EXPECT_EQ(b.u.NextEventAt(), 5000 + ct) << "when the next may come";
  b.u.AdvanceTo(5000 + ct - 1);
  EXPECT_FALSE(b.u.ReceiverReady());
  b.u.AdvanceTo(5000 + ct);
  EXPECT_TRUE(b.u.ReceiverReady());
}

TEST(UartChipModel, ReceiveFifoInterruptsAtItsTriggerLevel) {
  struct Row {
    const char* name;
    uint8_t fcr;
    int trigger;
  };
  // The top two bits of the FIFO control choose the level, and the low bit must be set with them
  // to turn the FIFO on.
  const Row rows[] = {{"trigger 1", 0x01, 1},
                      {"trigger 4", 0x41, 4},
                      {"trigger 8", 0x81, 8},
                      {"trigger 14", 0xC1, 14}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b(UartKind::Uart16550A);
    b.u.Write(UartReg::FifoControl, row.fcr);
    b.u.Write(UartReg::InterruptEnable, 0x01);
    // Characters follow one character time apart, less than the four of silence that would raise a
    // time-out, so below the level nothing is pending.
    for (int i = 0; i < row.trigger - 1; ++i) b.Receive(static_cast<uint8_t>('a' + i));
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "below the trigger level";
    b.Receive('z');
    EXPECT_EQ(b.Iir() & 0x0F, 0x04) << "at the trigger level";
    b.u.Read(UartReg::Data);
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "one read takes it below the level";
  }
}

TEST(UartChipModel, TheFifoTimesOutAfterFourQuietCharacterTimes) {
  struct Row {
    const char* name;
    uint16_t divisor;
    uint8_t lcr;
    int64_t ct;
  };
  const Row rows[] = {{"2400 8N1", 48, 0x03, 4166667}, {"115200 7E1", 1, 0x1A, 86806}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b(UartKind::Uart16550A);
    b.SetFormat(row.divisor, row.lcr);
    // Trigger level 8 keeps two characters from raising the received data interrupt, so what
    // appears later can be the time-out alone.
    b.u.Write(UartReg::FifoControl, 0x81);
    b.u.Write(UartReg::InterruptEnable, 0x01);
    b.Receive('a');
    int64_t last = b.u.Now();
    b.u.AdvanceTo(last + row.ct);
    b.Receive('b');
    last = b.u.Now();
    // Had 'b' not restarted the count, the time-out due from 'a' would have come three character
    // times after 'b' and would already show here.
    b.u.AdvanceTo(last + 4 * row.ct - 1);
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "a character restarted the count";
    b.u.AdvanceTo(last + 4 * row.ct);
    EXPECT_EQ(b.Iir() & 0x0F, 0x0C) << "the time-out";
    EXPECT_EQ(b.u.Read(UartReg::Data), 'a');
    last = b.u.Now();
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "a read clears it and starts the count again";
    b.u.AdvanceTo(last + 4 * row.ct - 1);
    EXPECT_EQ(b.Iir() & 0x0F, 0x01);
    b.u.AdvanceTo(last + 4 * row.ct);
    EXPECT_EQ(b.Iir() & 0x0F, 0x0C);
    EXPECT_EQ(b.u.Read(UartReg::Data), 'b');
    b.RunDry();
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "an empty FIFO never times out";
  }
}

TEST(UartChipModel, ReceivedCharactersComeOutInOrderAndAFullReceiverOverruns) {
  struct Row {
    const char* name;
    uint8_t fcr;
    int capacity;
    uint8_t kept_after_overrun;  // the first character read after the overrun
  };
  // Paced, the receiver is ready by time and not by room, so a character can arrive at a full
  // receiver. In a full FIFO 'a' to 'p' stay and 'B' is lost; without one 'B' takes the place of
  // 'a'.
  const Row rows[] = {
      {"no FIFO: the new character replaces the old", 0x00, 1, 'B'},
      {"FIFO: the new character is lost", 0x01, 16, 'a'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bench b(UartKind::Uart16550A);
    b.u.Write(UartReg::FifoControl, row.fcr);
    for (int i = 0; i < row.capacity; ++i) b.Receive(static_cast<uint8_t>('a' + i));
    EXPECT_EQ(b.Lsr() & 0x03, 0x01) << "data ready, no overrun yet";
    b.Receive('B');
    // Line status alone is enabled, so once its error is read the data still waiting cannot keep
    // the interrupt up.
    b.u.Write(UartReg::InterruptEnable, 0x04);
    EXPECT_EQ(b.Iir() & 0x0F, 0x06) << "line status interrupt";
    EXPECT_EQ(b.Lsr() & 0x03, 0x03) << "overrun and data ready";
    EXPECT_EQ(b.Lsr() & 0x02, 0x00) << "reading LSR cleared the overrun";
    EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "and its interrupt";
    EXPECT_EQ(b.u.Read(UartReg::Data), row.kept_after_overrun);
    for (int i = 1; i < row.capacity; ++i) EXPECT_EQ(b.u.Read(UartReg::Data), 'a' + i);
    EXPECT_EQ(b.Lsr() & 0x01, 0x00) << "empty";
  }
}

TEST(UartChipModel, LineFaultsShowInLineStatusWhenTheirCharacterIsNextToBeRead) {
  struct Row {
    const char* name;
    ReceiveFault fault;
    uint8_t lsr_bits;
    uint8_t data;
  };
  const Row rows[] = {
      {"parity", ReceiveFault::Parity, 0x04, 'p'},
      {"framing", ReceiveFault::Framing, 0x08, 'f'},
      {"break: a 0 with BI and FE", ReceiveFault::Break, 0x18, 0x00},
  };
  for (const Row& row : rows) {
    for (bool fifo : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (fifo ? ", FIFO" : ", no FIFO"));
      Bench b(UartKind::Uart16550A);
      b.u.Write(UartReg::FifoControl, fifo ? 0x01 : 0x00);
      b.u.Write(UartReg::InterruptEnable, 0x05);
      if (fifo) b.Receive('a');
      // For a break the line gives 'x', to show that the chip stores a 0 whatever byte comes with
      // the fault.
      b.Receive(row.fault == ReceiveFault::Break ? 'x' : row.data, row.fault);
      if (fifo) {
        EXPECT_EQ(b.Iir() & 0x0F, 0x04) << "the bad character is not at the top yet";
        // 0xE1 is the FIFO error bit (0x80), both transmitter bits (0x60) and data ready (0x01).
        // The error's own bit is held back until reading 'a' brings the bad character to the top.
        EXPECT_EQ(b.Lsr(), 0xE1) << "only the FIFO's error bit tells of it";
        EXPECT_EQ(b.u.Read(UartReg::Data), 'a');
      }
      EXPECT_EQ(b.Iir() & 0x0F, 0x06) << "line status interrupt";
      EXPECT_EQ(b.Lsr() & 0x1F, row.lsr_bits | 0x01);
      // The mask 0x9E joins the four error bits and overrun's neighbours in 0x1E with the FIFO
      // error bit 0x80, so the read must clear the summary bit too.
      EXPECT_EQ(b.Lsr() & 0x9E, 0x00) << "reading LSR cleared them";
      EXPECT_EQ(b.Iir() & 0x0F, 0x04) << "the character itself is still there";
      EXPECT_EQ(b.u.Read(UartReg::Data), row.data);
    }
  }
}

// No FIFO is turned on, so all four chips behave alike with a single byte in THR. The pending
// state is set when THR empties or the enable finds it empty, and is cleared by reading the
// identification or by a write that leaves THR full.
TEST(UartChipModel, TransmitEmptyInterruptRisesWithTheEnableAndClearsOnIdentificationOrWrite) {
  for (UartKind chip : AllUartKinds) {
    SCOPED_TRACE(UartKindName(chip));
    Bench b(chip);
    const int64_t ct = b.u.CharacterTime();
    EXPECT_EQ(b.Lsr() & 0x60, 0x60) << "THR and transmitter empty";
    b.u.Write(UartReg::InterruptEnable, 0x02);
    EXPECT_TRUE(b.u.InterruptOutput()) << "enabling with THR empty raises it at once";
    EXPECT_EQ(b.Iir(), 0x02);
    EXPECT_FALSE(b.u.InterruptOutput()) << "reading the identification acknowledged it";
    EXPECT_EQ(b.Iir(), 0x01);

    b.u.Write(UartReg::Data, 'x');
    EXPECT_TRUE(b.u.InterruptOutput()) << "x went on into the shift register: THR empty again";
    b.u.Write(UartReg::Data, 'y');
    EXPECT_FALSE(b.u.InterruptOutput()) << "writing THR acknowledged it";
    EXPECT_EQ(b.Lsr() & 0x60, 0x00) << "THR full";
    b.u.AdvanceTo(b.u.Now() + ct);
    EXPECT_EQ(b.sent, "x");
    EXPECT_TRUE(b.u.InterruptOutput()) << "y moved on: THR empty";
    b.u.Write(UartReg::InterruptEnable, 0x00);
    EXPECT_FALSE(b.u.InterruptOutput()) << "disabled";
    b.RunDry();
    EXPECT_EQ(b.sent, "xy");
  }
}

// The identification read must acknowledge just the source it reports. If it cleared transmit
// empty while reporting received data, a driver would never learn that it could send more.
TEST(UartChipModel, IdentificationAcknowledgesTransmitEmptyOnlyWhenItIsReported) {
  Bench b(UartKind::Uart16450);
  b.Receive('a');
  b.u.Write(UartReg::InterruptEnable, 0x03);
  EXPECT_EQ(b.Iir(), 0x04) << "received data is reported first";
  b.u.Read(UartReg::Data);
  EXPECT_EQ(b.Iir(), 0x02) << "transmit empty was still pending";
  EXPECT_EQ(b.Iir(), 0x01);
}

TEST(UartChipModel, UnpacedTheTransmitterEmptiesAsWrittenAndTheReceiverAsItHasRoom) {
  Bench b(UartKind::Uart16550A, Pacing::Unpaced);
  b.u.Write(UartReg::FifoControl, 0x81);
  b.u.Write(UartReg::InterruptEnable, 0x03);
  for (char c : std::string("hello, world: more than a FIFO holds"))
    b.u.Write(UartReg::Data, static_cast<uint8_t>(c));
  EXPECT_EQ(b.sent, "hello, world: more than a FIFO holds") << "at once, nothing lost";
  EXPECT_EQ(b.Lsr() & 0x60, 0x60);
  // This read also acknowledges transmit empty, which would otherwise show in the receive checks
  // below in place of 0x01.
  EXPECT_EQ(b.Iir() & 0x0F, 0x02) << "and the transmit interrupt at once";
  EXPECT_EQ(b.u.NextEventAt(), -1) << "no time to wait for";

  int taken = 0;
  // Unpaced, readiness depends on room and not on time, so the loop ends when the FIFO is full and
  // no character overruns.
  while (b.u.ReceiverReady()) {
    b.u.ReceiveByte(static_cast<uint8_t>('a' + taken));
    ++taken;
  }
  EXPECT_EQ(taken, 16) << "while the FIFO has room";
  EXPECT_EQ(b.Lsr() & 0x02, 0x00) << "no overrun";
  for (int i = 0; i < 10; ++i) b.u.Read(UartReg::Data);
  EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "six left, below the trigger";
  // A whole second passes without a time-out: unpaced, silence has to be reported by whoever
  // drives the line.
  b.u.AdvanceTo(1000000000);
  EXPECT_EQ(b.Iir() & 0x0F, 0x01) << "no time-out by the clock";
  b.u.ReceiveIdle();
  EXPECT_EQ(b.Iir() & 0x0F, 0x0C) << "but as soon as the line is found quiet";
}

TEST(UartChipModel, ModemStatusDeltasFollowInputChangesAndClearOnRead) {
  struct Row {
    const char* name;
    ModemInputs before, after;
    uint8_t msr;
  };
  // The high four bits are the inputs as they stand and the low four what changed. Ring differs:
  // its bit marks the end of a ring and not its start, so all four rising give 0xF0 + 0x0B = 0xFB,
  // without 0x04.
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
    // Clears the deltas that setting the starting inputs caused, so that the change under test is
    // the one measured.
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
    Bench b(UartKind::Uart16450);
    // All four line inputs are on, so an input that leaked through loopback would show as an extra
    // status bit in every row but the last.
    b.u.SetModemInputs({true, true, true, true});
    b.u.Write(UartReg::ModemControl, row.mcr);
    // The low bits are masked off because going into loopback can itself change the status and
    // leave deltas.
    EXPECT_EQ(b.u.Read(UartReg::ModemStatus) & 0xF0, row.msr_status)
        << "the line's inputs are ignored";
    EXPECT_FALSE(b.u.DtrOutput() || b.u.RtsOutput() || b.u.Out1Output() || b.u.Out2Output())
        << "the outputs are held inactive outside";
    EXPECT_FALSE(b.u.ReceiverReady()) << "the receiver does not listen to the line";
    b.u.Write(UartReg::Data, 'L');
    EXPECT_EQ(b.Lsr() & 0x01, 0x00) << "a character time to come round";
    b.RunDry();
    EXPECT_EQ(b.sent, "") << "nothing reaches the line";
    EXPECT_EQ(b.Lsr() & 0x01, 0x01);
    EXPECT_EQ(b.u.Read(UartReg::Data), 'L') << "the byte came back to the receiver";
  }
  Uart u(UartKind::Uart16450);
  u.Write(UartReg::ModemControl, 0x0B);
  EXPECT_TRUE(u.DtrOutput() && u.RtsOutput() && u.Out2Output() && !u.Out1Output())
      << "without loopback";
}

TEST(UartChipModel, DivisorLatchSwitchesOffsetsZeroAndOne) {
  // A bare chip with its divisor still 0: a byte that reached THR by mistake would sit there and
  // show in the line status.
  Uart u(UartKind::Uart16550A);
  u.Write(UartReg::InterruptEnable, 0x05);
  u.Write(UartReg::LineControl, 0x83);
  u.Write(UartReg::Data, 0x30);
  u.Write(UartReg::InterruptEnable, 0x01);
  EXPECT_EQ(u.Read(UartReg::Data), 0x30);
  EXPECT_EQ(u.Read(UartReg::InterruptEnable), 0x01);
  EXPECT_EQ(u.Read(UartReg::LineStatus) & 0x60, 0x60) << "the divisor write did not transmit";
  u.Write(UartReg::LineControl, 0x03);
  EXPECT_EQ(u.Divisor(), 0x0130);
  EXPECT_EQ(u.Read(UartReg::InterruptEnable), 0x05) << "IER kept";
  EXPECT_EQ(u.Read(UartReg::LineControl), 0x03);
}

}  // namespace

namespace {
// A status read that changes nothing gives what Read gives and leaves the
// chip as Read leaves it; any other read is left to Read.
TEST(UartChipModel, AQuietStatusReadAgreesWithRead) {
  struct Case {
    const char* name;
    void (*set_up)(Bench&);
  };
  // The cases cover each reason for a quiet read to be refused, and the states in which it must
  // still be given: a busy transmitter, and a raised interrupt that a line status read must leave
  // alone.
  const Case cases[] = {
      {"idle", [](Bench&) {}},
      {"a character shifting", [](Bench& b) { b.u.Write(UartReg::Data, 'a'); }},
      {"one waiting behind it",
       [](Bench& b) {
         b.u.Write(UartReg::Data, 'a');
         b.u.Write(UartReg::Data, 'b');
       }},
      {"a character received", [](Bench& b) { b.Receive('k'); }},
      {"a framing error", [](Bench& b) { b.Receive('k', ReceiveFault::Framing); }},
      {"a carrier delta",
       [](Bench& b) {
         b.u.Write(UartReg::InterruptEnable, Ier::ModemStatus);
         b.u.SetModemInputs({true, true, true, false});
       }},
      {"FIFO on, a character received",
       [](Bench& b) {
         b.u.Write(UartReg::FifoControl, 0x01);
         b.Receive('k');
       }},
  };
  int quiet_reads = 0;
  for (const Case& c : cases) {
    for (uint8_t offset = 0; offset < 8; ++offset) {
      // Two chips get the same history, so one can be read quietly and the other through Read, and
      // any difference left behind shows when they are compared.
      Bench quiet(UartKind::Uart16550A);
      Bench read(UartKind::Uart16550A);
      c.set_up(quiet);
      c.set_up(read);
      uint8_t value = 0;
      if (!quiet.u.ReadsQuietly(offset, value)) continue;
      ++quiet_reads;
      EXPECT_TRUE(offset == UartReg::LineStatus || offset == UartReg::ModemStatus)
          << c.name << ", offset " << int{offset};
      EXPECT_EQ(value, read.u.Read(offset)) << c.name << ", offset " << int{offset};
      for (uint8_t after = 0; after < 8; ++after) {
        // Offsets 0 and 2 are left out because reading them takes a character or acknowledges
        // transmit empty, which would alter the state still to be compared.
        if (after != UartReg::Data && after != UartReg::Identification) {
          EXPECT_EQ(quiet.u.Read(after), read.u.Read(after)) << c.name << ", then " << int{after};
        }
      }
      EXPECT_EQ(quiet.u.InterruptOutput(), read.u.InterruptOutput()) << c.name;
    }
  }
  // LSR while nothing is received and no error waits; MSR but with a delta.
  EXPECT_EQ(quiet_reads, 10);
}
}  // namespace
