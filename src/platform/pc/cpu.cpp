#include "platform/pc/cpu.h"

void Cpu::TakeInterrupts(InterruptControllers& pics) {
  while (interrupt_flag_) {
    int vector = pics.Acknowledge();
    if (vector < 0) return;
    ++taken_;
    InterruptHandler handler = vectors_[static_cast<uint8_t>(vector)];
    // The CPU clears IF on entry; IRET puts the caller's flags back.
    interrupt_flag_ = false;
    in_handler_ = true;
    if (handler) handler();
    in_handler_ = false;
    interrupt_flag_ = true;
  }
}
