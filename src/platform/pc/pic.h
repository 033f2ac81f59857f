// The master and slave 8259 interrupt controllers of an AT, the slave
// cascaded on the master's IRQ 2. Edge-triggered, fully nested, fixed
// priority; enough of the initialisation words to take a reprogramming.
// The board owns one pair and wires the IRQ lines to it.
#pragma once

#include <cstdint>

#include "platform/pc/io_map.h"

// The masks the BIOS leaves: timer, keyboard, cascade and floppy enabled on
// the master; the slave's mouse, coprocessor and disk enabled.
constexpr uint8_t BiosMasterMask = 0xB8;
constexpr uint8_t BiosSlaveMask = 0x8D;

class InterruptControllers {
 public:
  // As the BIOS leaves them: bases 08h and 70h, the BIOS masks, nothing pending.
  InterruptControllers();

  // The level of IRQ input 0-15. A rising edge latches a request; a request
  // withdrawn before it is taken is forgotten.
  void SetLine(int irq, bool level);
  // The vector of the request the CPU would take now, marking it in service;
  // -1 when there is none. Once the master has raised INT the CPU gets a
  // vector: a request that went away meanwhile (its line fell, it was
  // masked) gives IRQ 7's, with nothing put in service.
  int Acknowledge();
  // Whether Acknowledge would find anything to give.
  bool Offering() const { return master_.Requests != 0 || slave_.Requests != 0 || int_; }

  // Ports 20h, 21h, A0h and A1h.
  uint8_t Read(uint16_t port) const;
  void Write(uint16_t port, uint8_t value);

  // Without side effects, for tests: 0 master, 1 slave.
  uint8_t Mask(int controller) const;
  uint8_t InService(int controller) const;
  uint8_t Requests(int controller) const;

  struct Controller {
    uint8_t Requests = 0;   // IRR
    uint8_t InService = 0;  // ISR
    uint8_t Mask = 0;       // IMR
    uint8_t Base = 0;
    uint8_t Levels = 0;  // the input pins, for edge detection
    int InitStep = 0;    // 0 running; 1, 2, 3 awaiting ICW2, ICW3, ICW4
    bool Single = false;
    bool WantsIcw4 = false;
    bool ReadInService = false;
  };

 private:
  uint8_t MasterRequests() const;
  // INT rises when the master has a request to offer and stays up until the
  // CPU acknowledges.
  void UpdateInt();

  Controller master_, slave_;
  bool int_ = false;
};
