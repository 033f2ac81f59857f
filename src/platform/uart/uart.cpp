#include "platform/uart/uart.h"

namespace {
constexpr int kTriggerLevels[4] = {1, 4, 8, 14};
}

Uart::Uart(UartKind chip) : chip_(chip) { Reset(); }

void Uart::Reset() {
  ier_ = lcr_ = mcr_ = scr_ = 0;
  line_errors_ = 0;
  fifo_on_ = false;
  trigger_ = 1;
  rx_head_ = rx_count_ = 0;
  tx_head_ = tx_count_ = 0;
  last_received_ = 0;
  timeout_pending_ = false;
  thre_pending_ = false;
  msr_ = 0;
  UpdateModemStatus();
  msr_ &= static_cast<uint8_t>(~Msr::Deltas);
  UpdateInterrupt();
}

uint8_t Uart::LineStatus() const {
  uint8_t lsr = line_errors_;
  if (rx_count_ > 0) lsr |= Lsr::DataReady;
  // Bytes leave the shift register as soon as the line is pumped, so the
  // transmitter is idle exactly when nothing waits to be sent.
  if (tx_count_ == 0) lsr |= Lsr::TransmitEmpty | Lsr::TransmitterIdle;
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
      if (latch) {
        value = dll_;
        break;
      }
      if (rx_count_ > 0) {
        last_received_ = rx_[rx_head_];
        rx_head_ = (rx_head_ + 1) % FifoSize;
        --rx_count_;
      }
      value = last_received_;
      timeout_pending_ = false;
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
      line_errors_ = 0;
      break;
    case UartReg::ModemStatus:
      value = msr_;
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

void Uart::Write(uint8_t offset, uint8_t value) {
  bool latch = (lcr_ & Lcr::DivisorLatch) != 0;
  switch (offset & 7) {
    case UartReg::Data:
      if (latch) {
        dll_ = value;
        break;
      }
      thre_pending_ = false;
      // A byte written to a full transmitter is lost.
      if (tx_count_ < TransmitCapacity()) {
        tx_[(tx_head_ + tx_count_) % FifoSize] = value;
        ++tx_count_;
      }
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
  UpdateInterrupt();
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
  timeout_pending_ = false;
}

void Uart::ClearTransmitter() {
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
  inputs_ = inputs;
  UpdateModemStatus();
  UpdateInterrupt();
}

bool Uart::ReceiveRoom() const {
  // In loopback the receiver listens to the transmitter, not the line.
  return !Loopback() && rx_count_ < ReceiveCapacity();
}

void Uart::PushReceived(uint8_t byte) {
  timeout_pending_ = false;
  if (rx_count_ < ReceiveCapacity()) {
    rx_[(rx_head_ + rx_count_) % FifoSize] = byte;
    ++rx_count_;
    return;
  }
  line_errors_ |= Lsr::Overrun;
  // Without a FIFO the new character replaces the unread one; a full FIFO
  // keeps what it holds and loses the new one.
  if (!fifo_on_) rx_[rx_head_] = byte;
}

void Uart::ReceiveByte(uint8_t byte) {
  if (Loopback()) return;
  PushReceived(byte);
  UpdateInterrupt();
}

void Uart::ReceiveIdle() {
  if (fifo_on_ && rx_count_ > 0) timeout_pending_ = true;
  UpdateInterrupt();
}

bool Uart::ShiftOut(uint8_t& byte) {
  if (tx_count_ == 0) return false;
  byte = tx_[tx_head_];
  tx_head_ = (tx_head_ + 1) % FifoSize;
  --tx_count_;
  if (tx_count_ == 0) thre_pending_ = true;
  bool to_line = !Loopback();
  if (!to_line) PushReceived(byte);
  UpdateInterrupt();
  return to_line;
}

void Uart::UpdateInterrupt() { intr_ = (IdentificationNow() & Iir::NonePending) == 0; }
