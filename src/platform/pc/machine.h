// The machine the program runs on: one board, built from the settings on
// first use, with the BIOS's interrupt handlers in place and its work done at
// every safe point. Programs see it through ports.h and interrupts.h; tests
// and the platform's start reach the board here.
#pragma once

#include <optional>
#include <vector>

#include "platform/line/line.h"
#include "platform/pc/board.h"

// The board, built on first use.
Board& Machine();

// Power-on state: COM1-COM4 rebuilt from Config(), the 8259s as the BIOS
// leaves them, the vectors of the IRQs on the BIOS's handlers (an
// end-of-interrupt and nothing else; none for a spurious IRQ 7), the
// interrupt flag set, no line attached, the port trace off.
//
// A program that polls a port, reading what it read there last time, is
// idling as surely as one that polls the keyboard: such reads count as idle
// probes (events.h), a port write as activity, so that a wait for THRE
// sleeps until the UART's character is out.
void ResetBoard();

// Conveniences on Machine(): `com` is 1-4; nullptr detaches; without a
// pacing, the clock's (Board::AttachLine).
void AttachLine(int com, Line* line, std::optional<Pacing> pacing = std::nullopt);
Line* AttachedLine(int com);
Uart& ComUart(int com);
void PumpLines();

// The port-access trace of the machine's bus, for register-trace tests.
void StartPortTrace();
void StopPortTrace();
const std::vector<PortAccess>& PortTrace();
