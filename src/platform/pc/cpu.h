// The processor as a program sees it: the interrupt vector table, the
// interrupt flag, and the taking of interrupts. The board owns the one CPU
// and calls it at safe points; programs reach it through interrupts.h.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/pic.h"

// An interrupt handler is a function of ours; it returns as IRET would.
using InterruptHandler = void (*)();

class Cpu {
 public:
  // Flag set, no handler running, every vector empty.
  Cpu() = default;

  InterruptHandler Vector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, InterruptHandler handler) { vectors_[number] = handler; }

  // CLI and STI; the caller makes the enable a safe point.
  void DisableInterrupts() { interrupt_flag_ = false; }
  void EnableInterrupts() { interrupt_flag_ = true; }
  bool InterruptsEnabled() const { return interrupt_flag_; }
  // True while a handler runs (the flag is then clear, as on entry to one).
  bool InHandler() const { return in_handler_; }

  // Takes every interrupt the controllers offer while the flag is set, one at
  // a time and never nested.
  void TakePendingInterrupts(InterruptControllers& pics) {
    if (!in_handler_ && interrupt_flag_ && pics.Offering()) TakeInterrupts(pics);
  }
  // How many interrupts have been taken since power-on.
  int InterruptsTaken() const { return taken_; }

 private:
  void TakeInterrupts(InterruptControllers& pics);
  std::array<InterruptHandler, 256> vectors_{};
  bool interrupt_flag_ = true;
  bool in_handler_ = false;
  int taken_ = 0;
};
