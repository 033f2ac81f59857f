#include "platform/pc/board.h"

#include <algorithm>

#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

namespace {
// A quiet unpaced line is pumped at every this many safe points: a few
// characters of output, far less time than a line waits between two looks
// at its descriptor while the program is busy.
constexpr unsigned kQuietPumpStride = 32;

// On the host's clock a paced transmitter may run ahead of it by this much
// (a dozen characters at most): the program sends a burst and then waits
// once for the host to catch up, instead of waking for every character. The
// caller then has each byte at most this much before its character time.
constexpr int64_t kLeadCharacters = 12;
constexpr int64_t kMostLeadNs = 50'000'000;

void RunAhead(Uart& chip, int64_t now) {
  int64_t lead = std::min(kLeadCharacters * chip.CharacterTime(), kMostLeadNs);
  for (;;) {
    int64_t done = chip.ShiftDoneAt();
    if (done < 0 || done > now + lead) return;
    chip.AdvanceTo(done);
  }
}
}  // namespace

Board::Board(const std::array<UartKind, ComPortCount>& uarts) {
  // What an earlier board let pass is not this one's.
  Unsettle();
  g_safe_point_gate.Passed = 0;
  bus_.Claim(MasterCommandPort, 2, {PicRead, PicWrite, this});
  bus_.Claim(SlaveCommandPort, 2, {PicRead, PicWrite, this});
  for (int i = 0; i < ComPortCount; ++i) {
    ComSlot& slot = com_[i];
    slot.Owner = this;
    slot.Chip = Uart(uarts[i]);
    slot.VirtualTime = ClockIsVirtual();
    slot.Chip.Rebase(ClockMonotonicNs());
    slot.Base = ComBase[i];
    slot.Irq = ComIrq[i];
    bus_.Claim(slot.Base, UartReg::Count, {UartRead, UartWrite, &slot});
  }
  for (ComSlot& slot : com_) Rewire(slot);
}

void Board::Rewire(ComSlot& slot) {
  // On a PC, OUT2 enables the buffer that puts INTR on the bus.
  bool driving = slot.Chip.InterruptOutput() && slot.Chip.Out2Output();
  // A pin changes only when its drivers change.
  if (driving != slot.Driving) {
    slot.Driving = driving;
    bool level = false;
    for (const ComSlot& other : com_)
      if (other.Irq == slot.Irq && other.Driving) level = true;
    if (level != irq_driven_[slot.Irq]) {
      irq_driven_[slot.Irq] = level;
      pics_.SetLine(slot.Irq, level);
      Unsettle();
    }
  }
  // A line hears of its outputs and format when they change: every port
  // access rewires, and a line's stack is several layers deep.
  if (slot.Attached) {
    bool dtr = slot.Chip.DtrOutput(), rts = slot.Chip.RtsOutput();
    uint16_t divisor = slot.Chip.Divisor();
    uint8_t line_control = slot.Chip.LineControl();
    if (slot.Told && dtr == slot.ToldDtr && rts == slot.ToldRts && divisor == slot.ToldDivisor &&
        line_control == slot.ToldLineControl)
      return;
    slot.Attached->SetOutputs(dtr, rts);
    slot.Attached->SetLineFormat(divisor, line_control);
    slot.Told = true;
    slot.ToldDtr = dtr;
    slot.ToldRts = rts;
    slot.ToldDivisor = divisor;
    slot.ToldLineControl = line_control;
  }
}

uint8_t Board::UartRead(void* context, uint16_t port) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  uint8_t offset = static_cast<uint8_t>(port - slot.Base);
  uint8_t value;
  if (!slot.Chip.ReadsQuietly(offset, value)) value = slot.Chip.Read(offset);
  // A port that leads nowhere is looked at by safe points only while it
  // holds something or keeps time, which an access may change.
  if (!slot.Attached) slot.Owner->Unsettle();
  slot.Owner->RewireInterrupt(slot);
  return value;
}

void Board::UartWrite(void* context, uint16_t port, uint8_t value) {
  ComSlot& slot = *static_cast<ComSlot*>(context);
  uint8_t offset = static_cast<uint8_t>(port - slot.Base);
  // Only the line and modem control and the divisor latch move what the
  // line is told; a character, the interrupt enable or the FIFO control
  // move INTR at most.
  bool format = offset == UartReg::LineControl || offset == UartReg::ModemControl ||
                (slot.Chip.LineControl() & Lcr::DivisorLatch);
  slot.Chip.Write(offset, value);
  if (!slot.Attached) slot.Owner->Unsettle();
  if (format)
    slot.Owner->Rewire(slot);
  else
    slot.Owner->RewireInterrupt(slot);
}

uint8_t Board::PicRead(void* context, uint16_t port) {
  Board& board = *static_cast<Board*>(context);
  board.Unsettle();
  return board.pics_.Read(port);
}

void Board::PicWrite(void* context, uint16_t port, uint8_t value) {
  Board& board = *static_cast<Board*>(context);
  board.Unsettle();
  board.pics_.Write(port, value);
}

namespace {
ReceiveFault FaultOf(LineFault fault) {
  switch (fault) {
    case LineFault::None:
      break;
    case LineFault::Parity:
      return ReceiveFault::Parity;
    case LineFault::Framing:
      return ReceiveFault::Framing;
    case LineFault::Break:
      return ReceiveFault::Break;
  }
  return ReceiveFault::None;
}
}  // namespace

void Board::Pump(ComSlot& slot, bool virtual_time, int64_t& now) {
  Uart& chip = slot.Chip;
  Pacing pacing = slot.Paced.value_or(virtual_time ? Pacing::Paced : Pacing::Unpaced);
  // A port that leads nowhere and keeps no time changes only when the
  // program touches it, and every access brings its interrupt state up to
  // date already.
  if (!slot.Attached && pacing == Pacing::Unpaced && chip.CurrentPacing() == Pacing::Unpaced &&
      chip.ReceiverEmpty())
    return;
  // An unpaced UART has nothing that waits for the clock, so it is read
  // only for one that keeps time, once per pump of the lines.
  if (pacing == Pacing::Paced) {
    if (now < 0) now = ClockMonotonicNs();
    if (virtual_time != slot.VirtualTime) {
      slot.VirtualTime = virtual_time;
      chip.Rebase(now);
    }
    chip.AdvanceTo(now);
    // Only on the host's clock: the virtual one moves on to each character's
    // end by itself, and a wait for it costs nothing.
    if (!virtual_time) RunAhead(chip, now);
  }
  chip.SetPacing(pacing);
  bool received = false;
  if (Line* line = slot.Attached) {
    LineSignals s = line->Signals();
    chip.SetModemInputs({s.Carrier, s.ClearToSend, s.DataSetReady, s.Ring});
    uint8_t byte;
    while (chip.ReceiverReady() && line->Receive(byte)) {
      chip.ReceiveByte(byte, FaultOf(line->LastFault()));
      received = true;
    }
  }
  if (received)
    slot.Stirred = true;
  else
    chip.ReceiveIdle();
  Rewire(slot);
}

void Board::AttachLine(int com, Line* line, std::optional<Pacing> pacing) {
  Unsettle();
  ComSlot& slot = com_[com - 1];
  slot.Attached = line;
  // The port sends straight into the line's top layer; with nothing
  // attached, what it sends goes nowhere.
  slot.Chip.ConnectTransmit(line ? TransmitPin{line->Sender(), line} : TransmitPin{});
  slot.Paced = pacing;
  slot.KeepsTime = pacing.value_or(Pacing::Unpaced) == Pacing::Paced;
  slot.Told = false;
  slot.Stirred = true;
  if (!line) slot.Chip.SetModemInputs({});
  int64_t now = -1;
  Pump(slot, ClockIsVirtual(), now);
}

int64_t Board::NextDeadline() const {
  int64_t next = -1;
  for (const ComSlot& slot : com_) {
    int64_t at = slot.Chip.NextEventAt();
    if (at >= 0 && (next < 0 || at < next)) next = at;
  }
  return next;
}

void Board::PumpLines() {
  Unsettle();
  bool virtual_time = ClockIsVirtual();
  int64_t now = -1;
  for (ComSlot& slot : com_) Pump(slot, virtual_time, now);
}

// An unpaced line on the host clock has no time of its own: what it brings
// comes from the host's descriptors, which a wait polls (every line is
// pumped after one), or from a modem answering what the program wrote,
// which the program waits for. Between waits, while bytes come in, it is
// pumped at every safe point; otherwise the safe points of a busy program
// (several for each character it sends) pump it now and then.
bool Board::Quiet(ComSlot& slot, bool virtual_time) {
  if (!MayBeQuiet(slot, virtual_time)) return false;
  if (slot.Stirred) {
    slot.Stirred = false;
    slot.QuietSafePoints = 0;
    return false;
  }
  return ++slot.QuietSafePoints % kQuietPumpStride != 0;
}

void Board::LookAtEverything() {
  bool virtual_time = ClockIsVirtual();
  uint64_t polls = DescriptorPollCount();
  bool polled = polls != polls_seen_;
  polls_seen_ = polls;
  // The safe points that passed at once count towards the quiet lines'
  // pumps, as if each had looked.
  SafePointGate& gate = g_safe_point_gate;
  unsigned skipped = gate.Passed;
  gate.Passed = 0;
  gate.Passing = 0;
  bool settled = !virtual_time && !polled;
  unsigned left = kQuietPumpStride;
  int64_t now = -1;
  for (ComSlot& slot : com_) {
    // The test Pump makes first, here where it costs no call: a port that
    // leads nowhere, keeps no time and holds nothing received.
    if (!slot.Attached && !virtual_time && !slot.KeepsTime &&
        slot.Chip.CurrentPacing() == Pacing::Unpaced && slot.Chip.ReceiverEmpty())
      continue;
    slot.QuietSafePoints += skipped;
    bool quiet = !polled && Quiet(slot, virtual_time);
    if (!quiet) {
      Pump(slot, virtual_time, now);
      // A quiet line's pump that brought nothing leaves it as the next safe
      // point would find it: quiet until its next pump is due.
      if (polled || !MayBeQuiet(slot, virtual_time) || slot.Stirred) {
        settled = false;
        continue;
      }
    }
    unsigned to_pump = kQuietPumpStride - slot.QuietSafePoints % kQuietPumpStride;
    if (to_pump < left) left = to_pump;
  }
  cpu_.TakePendingInterrupts(pics_);
  // Handlers run only here, after the grant ended: one made by a look from
  // a handler would let the handler's accesses pass too. An access that
  // passes at once goes into no trace, so none is made while the bus traces.
  if (settled && !pics_.Offering() && !cpu_.InHandler() && !bus_.Tracing()) gate.Passing = left - 1;
}
