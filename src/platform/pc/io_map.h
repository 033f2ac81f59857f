// Where the PC's serial ports and interrupt controllers sit: the I/O
// addresses, IRQ lines and vectors, declared once for the board and for
// programs that drive the hardware themselves.
#pragma once

#include <cstdint>

// COM1-COM4, index 0 = COM1.
constexpr int ComPortCount = 4;
constexpr uint16_t ComBase[ComPortCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint8_t ComIrq[ComPortCount] = {4, 3, 4, 3};

// The master and slave 8259s, the slave cascaded on the master's IRQ 2.
constexpr uint16_t MasterCommandPort = 0x20;
constexpr uint16_t MasterMaskPort = 0x21;
constexpr uint16_t SlaveCommandPort = 0xA0;
constexpr uint16_t SlaveMaskPort = 0xA1;
constexpr uint8_t NonSpecificEoi = 0x20;
constexpr int CascadeIrq = 2;
// The vectors the BIOS programs for IRQ 0-7 and IRQ 8-15.
constexpr uint8_t MasterVectorBase = 0x08;
constexpr uint8_t SlaveVectorBase = 0x70;

constexpr uint8_t IrqVector(int irq) {
  return static_cast<uint8_t>(irq < 8 ? MasterVectorBase + irq : SlaveVectorBase + irq - 8);
}
