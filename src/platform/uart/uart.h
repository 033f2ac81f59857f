// Register model of the PC's UARTs (8250, 16450, 16550, 16550A) at any base:
// its eight registers on the CPU side, its INTR pin, and its line side
// (bytes in and out, modem inputs in, DTR, RTS, OUT1, OUT2 out). It knows
// nothing of the interrupt controller or of what the line leads to, nor
// where time comes from: whoever drives it tells it the time.
#pragma once

#include <cstdint>

#include "platform/uart/uart_kind.h"
#include "platform/uart/uart_registers.h"

struct ModemInputs {
  bool Dcd = false, Cts = false, Dsr = false, Ri = false;
};

// How a port keeps time. Paced: each character takes the time that the
// divisor and the line control give, in both directions, as on the wire.
// Unpaced: the transmitter empties as it is written and received
// characters enter as they come, for a line whose far end keeps no baud
// rate of its own (a socket); the FIFO time-out then waits for a quiet
// moment instead of a clock.
enum class Pacing : uint8_t { Paced, Unpaced };

// What the line did to a received character.
enum class ReceiveFault : uint8_t {
  None,
  Parity,   // the parity bit was wrong
  Framing,  // no stop bit where one belonged
  Break,    // the line held low for a whole character: a 0 with BI and FE
};

// The serial output pin: where each character goes once it has left the
// shift register.
struct TransmitPin {
  void (*Send)(void* context, uint8_t byte) = nullptr;
  void* Context = nullptr;
};

class Uart {
 public:
  explicit Uart(UartKind chip = UartKind::Uart16550A);
  UartKind Chip() const { return chip_; }
  // As the chip's reset pin leaves it; the divisor latch keeps its value,
  // as on the chip, and the modem inputs are those last seen. Time, pacing
  // and the output pin are the wiring's and stay.
  void Reset();

  // --- CPU side: offsets 0-7 from the base address ---
  uint8_t Read(uint8_t offset);
  void Write(uint8_t offset, uint8_t value);
  // A read of the line status with no error and nothing received, or of
  // the modem status with no delta: what Read gives, and it changes nothing
  // (INTR included). False for every other read, which Read must make.
  bool ReadsQuietly(uint8_t offset, uint8_t& value) const {
    if ((offset & 7) == UartReg::LineStatus) {
      if (line_errors_ != 0 || rx_count_ != 0) return false;
      value = tx_count_ != 0 ? uint8_t{0}
              : shifting_    ? uint8_t{Lsr::TransmitEmpty}
                             : static_cast<uint8_t>(Lsr::TransmitEmpty | Lsr::TransmitterIdle);
      return true;
    }
    if ((offset & 7) == UartReg::ModemStatus && !(msr_ & Msr::Deltas)) {
      value = msr_;
      return true;
    }
    return false;
  }

  // An unpaced transmitter with nothing in it sends a character written to
  // THR at once, as its shift would: what Write does then is SendAtOnce.
  bool SendsAtOnce(uint8_t offset) const {
    return (offset & 7) == UartReg::Data && !(lcr_ & Lcr::DivisorLatch) &&
           pacing_ == Pacing::Unpaced && !shifting_ && tx_count_ == 0 && ClockRunning() &&
           !Loopback() && timeout_at_ == Never;
  }
  // Such a write leaves INTR as it was.
  bool SendsQuietly(uint8_t offset) const {
    return SendsAtOnce(offset) && (intr_ || !(ier_ & Ier::TransmitEmpty));
  }
  void SendAtOnce(uint8_t value) {
    thre_pending_ = true;
    // Only THRE pending may have changed.
    if (ier_ & Ier::TransmitEmpty) intr_ = true;
    if (tx_pin_.Send) tx_pin_.Send(tx_pin_.Context, value & word_mask_);
  }

  // --- Pins ---
  bool InterruptOutput() const { return intr_; }
  // The modem control outputs as asserted outside the chip; in loopback
  // they are all held inactive.
  bool DtrOutput() const { return !Loopback() && (mcr_ & Mcr::Dtr); }
  bool RtsOutput() const { return !Loopback() && (mcr_ & Mcr::Rts); }
  bool Out1Output() const { return !Loopback() && (mcr_ & Mcr::Out1); }
  bool Out2Output() const { return !Loopback() && (mcr_ & Mcr::Out2); }
  void SetModemInputs(const ModemInputs& inputs);
  void ConnectTransmit(TransmitPin pin) { tx_pin_ = pin; }

  // --- Time, in nanoseconds on whatever clock the driver keeps ---
  void SetPacing(Pacing pacing) {
    if (pacing != pacing_) ChangePacing(pacing);
  }
  Pacing CurrentPacing() const { return pacing_; }
  // Runs the chip on to `now`: characters finish shifting out, the FIFO
  // time-out falls due. Time never goes back; an earlier `now` is ignored.
  void AdvanceTo(int64_t now);
  int64_t Now() const { return now_; }
  // The driver's clock changed its source: the chip's own times move with
  // it, so that what was due in a while still is.
  void Rebase(int64_t now);
  // When the chip next changes by itself; -1 when it would not.
  int64_t NextEventAt() const;
  // When the character in the shift register is out; -1 with none there.
  int64_t ShiftDoneAt() const { return shifting_ ? shift_done_at_ : Never; }

  // --- Line side, receiving ---
  // Another character may arrive now: paced, one character time after the
  // last one; unpaced, while RBR or the FIFO has room. Never in loopback or
  // with the baud generator stopped.
  bool ReceiverReady() const;
  // A character has arrived. With RBR or the FIFO full it overruns.
  void ReceiveByte(uint8_t byte, ReceiveFault fault = ReceiveFault::None);
  // Unpaced: the line was found quiet, which stands for the FIFO's four
  // character times of silence. Paced, the time-out keeps its own time.
  void ReceiveIdle();
  // Nothing received waits to be read.
  bool ReceiverEmpty() const { return rx_count_ == 0; }

  // Register values without side effects, for tests and the board.
  uint16_t Divisor() const { return static_cast<uint16_t>(dlm_ << 8 | dll_); }
  uint8_t LineControl() const { return lcr_; }
  uint8_t ModemControl() const { return mcr_; }
  uint8_t InterruptEnable() const { return ier_; }
  uint8_t PeekLineStatus() const { return LineStatus(); }
  bool FifoEnabled() const { return fifo_on_; }
  int ReceiveTrigger() const { return trigger_; }
  // The time a character takes at the present divisor and line control.
  int64_t CharacterTime() const;

 private:
  static constexpr int FifoSize = 16;
  static constexpr int64_t Never = -1;
  bool HasFifo() const { return UartKindHasFifo(chip_); }
  bool Loopback() const { return (mcr_ & Mcr::Loopback) != 0; }
  bool ClockRunning() const { return dll_ != 0 || dlm_ != 0; }
  int Capacity() const { return fifo_on_ ? FifoSize : 1; }
  // Paced, a character takes its time; unpaced, none.
  int64_t Duration() const { return pacing_ == Pacing::Paced ? CharacterTime() : 0; }
  void ChangePacing(Pacing pacing);
  uint8_t LineStatus() const;
  uint8_t IdentificationNow() const;
  void UpdateModemStatus();
  void WriteTransmitHolding(uint8_t value);
  // A write that is not a character sent at once.
  [[gnu::noinline]] void WriteRegister(uint8_t offset, uint8_t value, bool latch);
  // Moves the next character into an idle shift register.
  void StartShift();
  void FinishShift();
  void PushReceived(uint8_t byte, uint8_t errors);
  void RevealTopErrors();
  void ArmTimeout();
  uint8_t ReadReceiveBuffer();
  void ClearReceiver();
  void ClearTransmitter();
  void WriteFifoControl(uint8_t value);
  // Everything that falls due up to `until`, in time order.
  void Run(int64_t until);
  // Recomputes INTR from the registers; run after every access and event.
  void UpdateInterrupt();

  UartKind chip_;
  uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0;
  uint8_t word_mask_ = 0;    // the bits of a character that LCR gives
  uint8_t line_errors_ = 0;  // LSR bits 1-4 until LSR is read
  uint8_t msr_ = 0;          // status bits 4-7 and delta bits 0-3
  ModemInputs inputs_;
  bool fifo_on_ = false;
  int trigger_ = 1;
  // RBR or the receive FIFO, with each character's error bits.
  uint8_t rx_[FifoSize] = {};
  uint8_t rx_errors_[FifoSize] = {};
  uint8_t last_received_ = 0;  // RBR reads this again when empty
  int rx_head_ = 0, rx_count_ = 0;
  int64_t rx_next_at_ = 0;  // the earliest the next character can arrive
  int64_t timeout_at_ = Never;
  bool timeout_pending_ = false;
  // THR or the transmit FIFO, then the shift register.
  uint8_t tx_[FifoSize] = {};
  int tx_head_ = 0, tx_count_ = 0;
  bool shifting_ = false;
  uint8_t shift_byte_ = 0;
  int64_t shift_done_at_ = 0;
  bool thre_pending_ = false;
  bool intr_ = false;

  Pacing pacing_ = Pacing::Paced;
  int64_t now_ = 0;
  TransmitPin tx_pin_;
};
