// The machine the program runs on: one board, built from the settings on
// first use, with the BIOS's interrupt handlers in place and its work done at
// every safe point. Programs see it through ports.h and interrupts.h; tests
// and the platform's start reach the board here.
#pragma once

#include <vector>

#include "platform/line/line.h"
#include "platform/pc/board.h"

// The board, built on first use.
Board& Machine();

// Power-on state: COM1-COM4 rebuilt from Config(), the 8259s as the BIOS
// leaves them, the vectors of the IRQs on the BIOS's handlers (an
// end-of-interrupt and nothing else), the interrupt flag set, no line
// attached, the port trace off.
void ResetBoard();

// Conveniences on Machine(): `com` is 1-4; nullptr detaches.
void AttachLine(int com, Line* line);
Line* AttachedLine(int com);
Uart& ComUart(int com);
void PumpLines();

// The port-access trace of the machine's bus, for register-trace tests.
void StartPortTrace();
void StopPortTrace();
const std::vector<PortAccess>& PortTrace();
