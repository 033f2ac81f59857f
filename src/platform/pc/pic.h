// The master and slave 8259 interrupt controllers of an AT, the slave
// cascaded on the master's IRQ 2. Edge-triggered, fully nested, fixed
// priority; enough of the initialisation words to take a reprogramming.
#pragma once

#include <cstdint>

constexpr uint16_t MasterCommandPort = 0x20;
constexpr uint16_t MasterMaskPort = 0x21;
constexpr uint16_t SlaveCommandPort = 0xA0;
constexpr uint16_t SlaveMaskPort = 0xA1;
constexpr uint8_t NonSpecificEoi = 0x20;
constexpr uint8_t MasterVectorBase = 0x08;
constexpr uint8_t SlaveVectorBase = 0x70;
constexpr int CascadeIrq = 2;
// The masks the BIOS leaves: timer, keyboard, cascade and floppy enabled on
// the master; the slave's mouse, coprocessor and disk enabled.
constexpr uint8_t BiosMasterMask = 0xB8;
constexpr uint8_t BiosSlaveMask = 0x8D;

// The level of IRQ input 0-15. A rising edge latches a request; a request
// withdrawn before it is taken is forgotten.
void PicSetLine(int irq, bool level);
// The vector of the request the CPU would take now, marking it in service;
// -1 when there is none.
int PicAcknowledge();

uint8_t PicRead(uint16_t port);
void PicWrite(uint16_t port, uint8_t value);

// Without side effects, for tests: 0 master, 1 slave.
uint8_t PicMask(int controller);
uint8_t PicInService(int controller);
uint8_t PicRequests(int controller);

// As the BIOS leaves them: bases 08h and 70h, the BIOS masks, nothing pending.
void ResetPic();
