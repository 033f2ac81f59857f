#include "platform/pc/cpu.h"

#include <array>

#include "platform/pc/board.h"
#include "platform/pc/pic.h"
#include "platform/runtime/events.h"

namespace {
std::array<InterruptHandler, 256> g_vectors{};
bool g_interrupt_flag = true;
bool g_in_handler = false;
int g_taken = 0;
}  // namespace

// The board is built on first use; it starts the vectors, so it must be in
// place before one is read or set.
InterruptHandler GetInterruptVector(uint8_t number) {
  EnsureBoard();
  return g_vectors[number];
}
void SetInterruptVector(uint8_t number, InterruptHandler handler) {
  EnsureBoard();
  g_vectors[number] = handler;
}

void DisableInterrupts() {
  EnsureBoard();
  g_interrupt_flag = false;
}

void EnableInterrupts() {
  g_interrupt_flag = true;
  EnsureBoard();
  SafePoint();
}

bool InterruptsEnabled() { return g_interrupt_flag; }
bool InInterruptHandler() { return g_in_handler; }

void TakePendingInterrupts() {
  if (g_in_handler) return;
  while (g_interrupt_flag) {
    int vector = PicAcknowledge();
    if (vector < 0) return;
    ++g_taken;
    InterruptHandler handler = g_vectors[static_cast<uint8_t>(vector)];
    // The CPU clears IF on entry; IRET puts the caller's flags back.
    g_interrupt_flag = false;
    g_in_handler = true;
    if (handler) handler();
    g_in_handler = false;
    g_interrupt_flag = true;
  }
}

int InterruptsTaken() { return g_taken; }

void ResetCpu() {
  g_vectors.fill(nullptr);
  g_interrupt_flag = true;
  g_in_handler = false;
  g_taken = 0;
}
