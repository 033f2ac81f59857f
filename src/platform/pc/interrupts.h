// The interrupt vectors and the interrupt flag of the machine the program
// runs on, as a DOS program uses them.
#pragma once

#include <cstdint>

#include "platform/pc/cpu.h"

InterruptHandler GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptHandler handler);

// CLI and STI. Enabling is a safe point, where a pending interrupt is taken.
void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();
// True while a handler runs.
bool InInterruptHandler();
