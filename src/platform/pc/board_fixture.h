// The emulated PC at power-on, with a virtual clock, for the hardware tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/config/config.h"
#include "platform/pc/bus.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfig();
    ResetEvents();
    ClockUseVirtual(DosDateTime{});
    ResetBoard();
    Calls().clear();
  }
  void TearDown() override {
    ResetBoard();
    ResetEvents();
    ClockUseHost();
  }

  // What the recording handlers saw, in order.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  // A handler that notes its vector and sends the end-of-interrupt.
  template <uint8_t Vector>
  static void Acknowledging() {
    Calls().push_back(std::to_string(Vector));
    if (Vector >= SlaveVectorBase) PortOut(SlaveCommandPort, NonSpecificEoi);
    PortOut(MasterCommandPort, NonSpecificEoi);
  }
  // One that notes its vector and leaves the IRQ in service.
  template <uint8_t Vector>
  static void Silent() {
    Calls().push_back(std::to_string(Vector));
  }
  // A row of an interrupt table on a board at power-on: nothing recorded,
  // each handler on its vector, the master controller's mask set.
  struct VectorHandler {
    uint8_t Vector;
    InterruptHandler Handler;
  };
  static void FreshInterrupts(std::initializer_list<VectorHandler> handlers, uint8_t master_mask) {
    ResetBoard();
    Calls().clear();
    for (const VectorHandler& h : handlers) SetInterruptVector(h.Vector, h.Handler);
    PortOut(MasterMaskPort, master_mask);
  }
  // Any port access is a safe point.
  static void Tick() { PortIn(0x80); }
  // Sets the UART at `base` to 9600 bit/s (or another divisor), 8N1: a UART
  // whose divisor is 0 has its clock stopped and moves no byte.
  static void ProgramLine(uint16_t base, uint16_t divisor = 12) {
    PortOut(base + 3, 0x83);
    PortOut(base, static_cast<uint8_t>(divisor & 0xFF));
    PortOut(base + 1, static_cast<uint8_t>(divisor >> 8));
    PortOut(base + 3, 0x03);
  }
  // One character's time at 9600 bit/s, 8N1.
  static constexpr int64_t kCharacterNs = 1041667;
};
