// Register model of the PC's UARTs (8250, 16450, 16550, 16550A) at any base:
// its eight registers on the CPU side, its INTR pin, and its line side
// (bytes in and out, modem inputs in, DTR, RTS, OUT1, OUT2 out). It knows
// nothing of the interrupt controller or of what the line leads to.
#pragma once

#include <cstdint>

#include "platform/uart/uart_kind.h"
#include "platform/uart/uart_registers.h"

struct ModemInputs {
  bool Dcd = false, Cts = false, Dsr = false, Ri = false;
};

class Uart {
 public:
  explicit Uart(UartKind chip = UartKind::Uart16550A);
  UartKind Chip() const { return chip_; }
  // As the chip's reset pin leaves it; the divisor latch keeps its value,
  // as on the chip, and the modem inputs are those last seen.
  void Reset();

  // --- CPU side: offsets 0-7 from the base address ---
  uint8_t Read(uint8_t offset);
  void Write(uint8_t offset, uint8_t value);

  // --- Pins ---
  bool InterruptOutput() const { return intr_; }
  // The modem control outputs as asserted outside the chip; in loopback
  // they are all held inactive.
  bool DtrOutput() const { return !Loopback() && (mcr_ & Mcr::Dtr); }
  bool RtsOutput() const { return !Loopback() && (mcr_ & Mcr::Rts); }
  bool Out1Output() const { return !Loopback() && (mcr_ & Mcr::Out1); }
  bool Out2Output() const { return !Loopback() && (mcr_ & Mcr::Out2); }
  void SetModemInputs(const ModemInputs& inputs);

  // --- Line side ---
  // Another character would not overrun the receiver.
  bool ReceiveRoom() const;
  // A character arrives; with no room it overruns (LSR 02h).
  void ReceiveByte(uint8_t byte);
  // A character time passed with nothing received: the FIFO time-out.
  void ReceiveIdle();
  bool TransmitPending() const { return tx_count_ > 0; }
  // Shifts the next character out. In loopback it goes to the receiver and
  // the result is false; otherwise true with the byte for the line.
  bool ShiftOut(uint8_t& byte);

  // Register values without side effects, for tests and the board.
  uint16_t Divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
  uint8_t LineControl() const { return lcr_; }
  uint8_t ModemControl() const { return mcr_; }
  uint8_t InterruptEnable() const { return ier_; }
  bool FifoEnabled() const { return fifo_on_; }
  int ReceiveTrigger() const { return trigger_; }

 private:
  static constexpr int FifoSize = 16;
  bool HasFifo() const { return UartKindHasFifo(chip_); }
  bool Loopback() const { return (mcr_ & Mcr::Loopback) != 0; }
  int ReceiveCapacity() const { return fifo_on_ ? FifoSize : 1; }
  int TransmitCapacity() const { return fifo_on_ ? FifoSize : 1; }
  uint8_t LineStatus() const;
  uint8_t IdentificationNow() const;
  void UpdateModemStatus();
  void PushReceived(uint8_t byte);
  void ClearReceiver();
  void ClearTransmitter();
  void WriteFifoControl(uint8_t value);
  // Recomputes INTR from the registers; run after every access and event.
  void UpdateInterrupt();

  UartKind chip_;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t line_errors_ = 0;  // LSR bits 1-4 until LSR is read
  uint8_t msr_ = 0;          // status bits 4-7 and delta bits 0-3
  ModemInputs inputs_;
  bool fifo_on_ = false;
  int trigger_ = 1;
  uint8_t rx_[FifoSize] = {};
  uint8_t last_received_ = 0;  // RBR reads this again when empty
  int rx_head_ = 0, rx_count_ = 0;
  uint8_t tx_[FifoSize] = {};
  int tx_head_ = 0, tx_count_ = 0;
  bool timeout_pending_ = false;
  bool thre_pending_ = false;
  bool intr_ = false;
};
