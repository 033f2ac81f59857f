// The PC board: COM1-COM4 (a UART model each, of the type the settings
// give), the two 8259s and the CPU, wired as on a PC. Each UART's INTR
// reaches its IRQ input only while its OUT2 is asserted; its line side goes
// to a Line (nothing attached until one is given).
#pragma once

#include <cstdint>

#include "platform/line/line.h"
#include "platform/uart/uart.h"

constexpr int ComPortCount = 4;
constexpr uint16_t ComBase[ComPortCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int ComIrq[ComPortCount] = {4, 3, 4, 3};

// Power-on state: COM1-COM4 rebuilt from Config(), the 8259s as the BIOS
// leaves them, the vectors of the IRQs on the BIOS's handlers (an
// end-of-interrupt and nothing else), the interrupt flag set, no line
// attached, the port trace off.
void ResetBoard();
// Builds the board on first use and keeps its safe-point hook in place.
void EnsureBoard();

// `com` is 1-4; nullptr detaches. The line must outlive its attachment.
void AttachLine(int com, Line* line);
Line* AttachedLine(int com);
Uart& ComUart(int com);

// Moves bytes and modem lines between every UART and its line, then
// rewires the IRQ inputs; run at every safe point.
void PumpLines();
