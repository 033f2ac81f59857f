// The processor as the door sees it: the interrupt vector table, the
// interrupt flag, and the taking of interrupts at safe points.
#pragma once

#include <cstdint>

// An interrupt handler is a function of ours; it returns as IRET would.
using InterruptHandler = void (*)();

InterruptHandler GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptHandler handler);

// CLI and STI. Enabling is a safe point, where a pending interrupt is taken.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// True while a handler runs (the flag is then clear, as on entry to one).
bool InInterruptHandler();

// Takes every interrupt the controllers offer while the flag is set, one at
// a time and never nested; the board calls this at safe points.
void TakePendingInterrupts();
// How many interrupts have been taken since the last reset.
int InterruptsTaken();

// Flag set, no handler running, every vector empty.
void ResetCpu();
