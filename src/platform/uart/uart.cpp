#include "platform/uart/uart.h"

#include "platform/uart/character_time.h"

namespace {
constexpr int kTriggerLevels[4] = {1, 4, 8, 14};
// The FIFO times out after this many character times of silence.
constexpr int kTimeoutCharacters = 4;

uint8_t ErrorBits(ReceiveFault fault) {
  switch (fault) {
    case ReceiveFault::None:
      break;
    case ReceiveFault::Parity:
      return Lsr::Parity;
    case ReceiveFault::Framing:
      return Lsr::Framing;
    case ReceiveFault::Break:
      // A line held low has no stop bit either.
      return Lsr::Break | Lsr::Framing;
  }
  return 0;
}
}  // namespace

Uart::Uart(UartKind chip) : chip_(chip) { Reset(); }

void Uart::Reset() {
  ier_ = lcr_ = mcr_ = scr_ = 0;
  word_mask_ = WordMask(lcr_);
  line_errors_ = 0;
  fifo_on_ = false;
  trigger_ = 1;
  ClearReceiver();
  last_received_ = 0;
  rx_next_at_ = now_;
  tx_head_ = tx_count_ = 0;
  shifting_ = false;
  thre_pending_ = false;
  msr_ = 0;
  UpdateModemStatus();
  msr_ &= static_cast<uint8_t>(~Msr::Deltas);
  UpdateInterrupt();
}

int64_t Uart::CharacterTime() const { return CharacterTimeNs(Divisor(), lcr_); }

uint8_t Uart::LineStatus() const {
  uint8_t lsr = line_errors_;
  if (rx_count_ > 0) lsr |= Lsr::DataReady;
  if (tx_count_ == 0) lsr |= Lsr::TransmitEmpty;
  if (tx_count_ == 0 && !shifting_) lsr |= Lsr::TransmitterIdle;
  if (fifo_on_) {
    for (int i = 0; i < rx_count_; ++i)
      if (rx_errors_[(rx_head_ + i) % FifoSize]) lsr |= Lsr::FifoError;
  }
  return lsr;
}

uint8_t Uart::IdentificationNow() const {
  uint8_t id = Iir::NonePending;
  int data_level = fifo_on_ ? trigger_ : 1;
  if ((ier_ & Ier::LineStatus) && line_errors_)
    id = Iir::LineStatus;
  else if ((ier_ & Ier::ReceivedData) && rx_count_ >= data_level)
    id = Iir::ReceivedData;
  else if ((ier_ & Ier::ReceivedData) && timeout_pending_ && rx_count_ > 0)
    id = Iir::CharacterTimeout;
  else if ((ier_ & Ier::TransmitEmpty) && thre_pending_)
    id = Iir::TransmitEmpty;
  else if ((ier_ & Ier::ModemStatus) && (msr_ & Msr::Deltas))
    id = Iir::ModemStatus;
  if (fifo_on_) id |= chip_ == UartKind::Uart16550A ? Iir::FifosEnabled : Iir::FifosEnabledBuggy;
  return id;
}

uint8_t Uart::Read(uint8_t offset) {
  uint8_t value = 0xFF;
  bool latch = (lcr_ & Lcr::DivisorLatch) != 0;
  switch (offset & 7) {
    case UartReg::Data:
      value = latch ? dll_ : ReadReceiveBuffer();
      break;
    case UartReg::InterruptEnable:
      value = latch ? dlm_ : ier_;
      break;
    case UartReg::Identification:
      value = IdentificationNow();
      // Reading the identification acknowledges a transmit-empty source,
      // but only when it is the one reported.
      if ((value & 0x0F) == Iir::TransmitEmpty) thre_pending_ = false;
      break;
    case UartReg::LineControl:
      value = lcr_;
      break;
    case UartReg::ModemControl:
      value = mcr_;
      break;
    case UartReg::LineStatus:
      value = LineStatus();
      // With no error to clear the read changes nothing, INTR included.
      if (line_errors_ == 0 && (rx_count_ == 0 || rx_errors_[rx_head_] == 0)) return value;
      line_errors_ = 0;
      // The errors of the character at the top of the FIFO are told now.
      if (rx_count_ > 0) rx_errors_[rx_head_] = 0;
      break;
    case UartReg::ModemStatus:
      value = msr_;
      if (!(msr_ & Msr::Deltas)) return value;
      msr_ &= static_cast<uint8_t>(~Msr::Deltas);
      break;
    case UartReg::Scratch:
      // The 8250 has no scratch register; the empty bus answers.
      value = chip_ == UartKind::Uart8250 ? 0xFF : scr_;
      break;
  }
  UpdateInterrupt();
  return value;
}

uint8_t Uart::ReadReceiveBuffer() {
  if (rx_count_ > 0) {
    last_received_ = rx_[rx_head_];
    rx_errors_[rx_head_] = 0;
    rx_head_ = (rx_head_ + 1) % FifoSize;
    --rx_count_;
    RevealTopErrors();
  }
  // A read acknowledges the time-out and starts its count again.
  timeout_pending_ = false;
  ArmTimeout();
  return last_received_;
}

void Uart::Write(uint8_t offset, uint8_t value) {
  // What WriteTransmitHolding and Run would do, step by step.
  if (SendsAtOnce(offset)) {
    SendAtOnce(value);
    return;
  }
  WriteRegister(offset, value, (lcr_ & Lcr::DivisorLatch) != 0);
}

void Uart::WriteRegister(uint8_t offset, uint8_t value, bool latch) {
  switch (offset & 7) {
    case UartReg::Data:
      if (latch)
        dll_ = value;
      else
        WriteTransmitHolding(value);
      break;
    case UartReg::InterruptEnable: {
      if (latch) {
        dlm_ = value;
        break;
      }
      uint8_t old = ier_;
      ier_ = value & 0x0F;
      // Enabling the transmit interrupt with the holding register already
      // empty raises it at once; drivers rely on this to start sending.
      if ((ier_ & Ier::TransmitEmpty) && !(old & Ier::TransmitEmpty) && tx_count_ == 0)
        thre_pending_ = true;
      if (!(ier_ & Ier::TransmitEmpty)) thre_pending_ = false;
      break;
    }
    case UartReg::FifoControl:
      if (HasFifo()) WriteFifoControl(value);
      break;
    case UartReg::LineControl:
      lcr_ = value;
      word_mask_ = WordMask(lcr_);
      break;
    case UartReg::ModemControl:
      mcr_ = value & Mcr::Writable;
      UpdateModemStatus();
      break;
    case UartReg::LineStatus:
    case UartReg::ModemStatus:
      break;  // factory test registers; writes do nothing useful
    case UartReg::Scratch:
      scr_ = value;
      break;
  }
  // A character may start now: one just written, or one that waited for a
  // divisor.
  Run(now_);
  UpdateInterrupt();
}

void Uart::WriteTransmitHolding(uint8_t value) {
  thre_pending_ = false;
  if (tx_count_ < Capacity()) {
    tx_[(tx_head_ + tx_count_) % FifoSize] = value;
    ++tx_count_;
    return;
  }
  // A full transmitter loses a byte: THR alone takes the new one in place
  // of the one waiting; a full FIFO keeps what it holds.
  if (!fifo_on_) tx_[tx_head_] = value;
}

void Uart::WriteFifoControl(uint8_t value) {
  bool enable = (value & Fcr::Enable) != 0;
  // Switching the FIFOs on or off empties them.
  if (enable != fifo_on_) {
    ClearReceiver();
    ClearTransmitter();
    fifo_on_ = enable;
  }
  if (!enable) return;
  if (value & Fcr::ClearReceive) ClearReceiver();
  if (value & Fcr::ClearTransmit) ClearTransmitter();
  trigger_ = kTriggerLevels[(value & Fcr::TriggerMask) >> 6];
}

void Uart::ClearReceiver() {
  rx_head_ = rx_count_ = 0;
  for (uint8_t& e : rx_errors_) e = 0;
  timeout_pending_ = false;
  timeout_at_ = Never;
}

void Uart::ClearTransmitter() {
  // The shift register finishes the character it holds.
  if (tx_count_ > 0) thre_pending_ = true;
  tx_head_ = tx_count_ = 0;
}

void Uart::UpdateModemStatus() {
  bool cts, dsr, ri, dcd;
  if (Loopback()) {
    // The outputs feed the inputs inside the chip.
    cts = mcr_ & Mcr::Rts;
    dsr = mcr_ & Mcr::Dtr;
    ri = mcr_ & Mcr::Out1;
    dcd = mcr_ & Mcr::Out2;
  } else {
    cts = inputs_.Cts;
    dsr = inputs_.Dsr;
    ri = inputs_.Ri;
    dcd = inputs_.Dcd;
  }
  uint8_t old = msr_;
  uint8_t now = static_cast<uint8_t>((cts ? Msr::Cts : 0) | (dsr ? Msr::Dsr : 0) |
                                     (ri ? Msr::Ri : 0) | (dcd ? Msr::Dcd : 0));
  uint8_t deltas = old & Msr::Deltas;
  uint8_t changed = old ^ now;
  if (changed & Msr::Cts) deltas |= Msr::DeltaCts;
  if (changed & Msr::Dsr) deltas |= Msr::DeltaDsr;
  if ((old & Msr::Ri) && !(now & Msr::Ri)) deltas |= Msr::TrailingRi;  // only the trailing edge
  if (changed & Msr::Dcd) deltas |= Msr::DeltaDcd;
  msr_ = (now & 0xF0) | deltas;
}

void Uart::SetModemInputs(const ModemInputs& inputs) {
  // The board tells the inputs at every pump; the same ones change nothing.
  if (!Loopback() && inputs.Dcd == inputs_.Dcd && inputs.Cts == inputs_.Cts &&
      inputs.Dsr == inputs_.Dsr && inputs.Ri == inputs_.Ri)
    return;
  inputs_ = inputs;
  UpdateModemStatus();
  UpdateInterrupt();
}

void Uart::ChangePacing(Pacing pacing) {
  pacing_ = pacing;
  rx_next_at_ = now_;
  if (pacing == Pacing::Unpaced) {
    // What was under way is done at once.
    if (shifting_) shift_done_at_ = now_;
    timeout_at_ = Never;
    Run(now_);
  } else {
    ArmTimeout();
  }
  UpdateInterrupt();
}

void Uart::AdvanceTo(int64_t now) {
  Run(now);
  UpdateInterrupt();
}

void Uart::Rebase(int64_t now) {
  int64_t shift = now - now_;
  now_ = now;
  shift_done_at_ += shift;
  rx_next_at_ += shift;
  if (timeout_at_ != Never) timeout_at_ += shift;
}

int64_t Uart::NextEventAt() const {
  int64_t next = Never;
  auto consider = [&next](int64_t at) {
    if (next == Never || at < next) next = at;
  };
  if (shifting_) consider(shift_done_at_);
  if (timeout_at_ != Never) consider(timeout_at_);
  // The moment the receiver may take the next character from the line.
  if (pacing_ == Pacing::Paced && rx_next_at_ > now_) consider(rx_next_at_);
  return next;
}

void Uart::Run(int64_t until) {
  for (;;) {
    StartShift();
    bool shift_first = shifting_ && (timeout_at_ == Never || shift_done_at_ <= timeout_at_);
    int64_t at = shift_first ? shift_done_at_ : timeout_at_;
    if (at == Never || at > until) break;
    if (at > now_) now_ = at;
    if (shift_first) {
      FinishShift();
    } else {
      timeout_at_ = Never;
      if (fifo_on_ && rx_count_ > 0) timeout_pending_ = true;
    }
  }
  if (until > now_) now_ = until;
}

void Uart::StartShift() {
  // A stopped baud generator moves nothing.
  if (shifting_ || tx_count_ == 0 || !ClockRunning()) return;
  shift_byte_ = tx_[tx_head_] & word_mask_;
  tx_head_ = (tx_head_ + 1) % FifoSize;
  --tx_count_;
  shifting_ = true;
  shift_done_at_ = now_ + Duration();
  if (tx_count_ == 0) thre_pending_ = true;
}

void Uart::FinishShift() {
  shifting_ = false;
  if (Loopback()) {
    // In loopback the receiver listens to the transmitter, not the line.
    PushReceived(shift_byte_, 0);
    ArmTimeout();
  } else if (tx_pin_.Send) {
    tx_pin_.Send(tx_pin_.Context, shift_byte_);
  }
}

bool Uart::ReceiverReady() const {
  if (Loopback() || !ClockRunning()) return false;
  if (pacing_ == Pacing::Paced) return now_ >= rx_next_at_;
  return rx_count_ < Capacity();
}

void Uart::ReceiveByte(uint8_t byte, ReceiveFault fault) {
  if (Loopback() || !ClockRunning()) return;
  if (fault == ReceiveFault::Break) byte = 0;
  if (pacing_ == Pacing::Paced) rx_next_at_ = now_ + CharacterTime();
  PushReceived(byte & word_mask_, ErrorBits(fault));
  ArmTimeout();
  UpdateInterrupt();
}

void Uart::ReceiveIdle() {
  if (pacing_ == Pacing::Unpaced && fifo_on_ && rx_count_ > 0 && !timeout_pending_) {
    timeout_pending_ = true;
    UpdateInterrupt();
  }
}

void Uart::PushReceived(uint8_t byte, uint8_t errors) {
  if (rx_count_ < Capacity()) {
    int at = (rx_head_ + rx_count_) % FifoSize;
    rx_[at] = byte;
    rx_errors_[at] = errors;
    ++rx_count_;
    // A character's errors show in LSR once it is the next to be read.
    if (rx_count_ == 1) line_errors_ |= errors;
    return;
  }
  line_errors_ |= Lsr::Overrun;
  // Without a FIFO the new character replaces the unread one; a full FIFO
  // keeps what it holds and loses the new one.
  if (!fifo_on_) {
    rx_[rx_head_] = byte;
    rx_errors_[rx_head_] = errors;
    line_errors_ |= errors;
  }
}

void Uart::RevealTopErrors() {
  if (rx_count_ > 0) line_errors_ |= rx_errors_[rx_head_];
}

void Uart::ArmTimeout() {
  int64_t character = CharacterTime();
  if (pacing_ == Pacing::Paced && fifo_on_ && rx_count_ > 0 && character > 0)
    timeout_at_ = now_ + kTimeoutCharacters * character;
  else
    timeout_at_ = Never;
}

void Uart::UpdateInterrupt() {
  // The sources IdentificationNow ranks, without the ranking: INTR is up
  // while any enabled one is pending.
  int data_level = fifo_on_ ? trigger_ : 1;
  intr_ = ((ier_ & Ier::LineStatus) && line_errors_) ||
          ((ier_ & Ier::ReceivedData) &&
           (rx_count_ >= data_level || (timeout_pending_ && rx_count_ > 0))) ||
          ((ier_ & Ier::TransmitEmpty) && thre_pending_) ||
          ((ier_ & Ier::ModemStatus) && (msr_ & Msr::Deltas));
}
