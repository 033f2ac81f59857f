// The driver on the emulated PC: power-on hardware, a scripted caller on
// the port, headless console, virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/door_state.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/bus.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/machine.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "power_on.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"
#include "serial/start.h"
#include "serial/transmit.h"

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::PowerOnReset(); }
  void TearDown() override { fixture::PowerOff(); }

  // Rebuilds the board with this UART on `com` and the caller attached.
  void Rebuild(int com, UartKind model = UartKind::Uart16550A) {
    Config().ComPorts[com - 1].Uart = model;
    ResetBoard();
    AttachLine(com, &caller_);
    com_ = com;
  }
  // The door's port start on `com`: Rebuild, then StartPort at `speed`.
  void Start(int com, UartKind model = UartKind::Uart16550A, uint16_t speed = 2400) {
    Rebuild(com, model);
    DoorState.ComPort = static_cast<uint8_t>(com);
    DoorState.PortSpeed = speed;
    StartPort();
  }
  uint16_t Base() const { return ComBase[com_ - 1]; }
  // Safe points until the caller's bytes are all in the ring.
  void Settle() {
    for (int i = 0; i < 100000; ++i) {
      PortIn(0x80);
      if (caller_.Waiting() == 0 && !(PortIn(Base() + 5) & 0x01)) break;
    }
    PortIn(0x80);
  }

  ScriptedLine caller_;
  int com_ = 1;
};
