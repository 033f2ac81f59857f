// The driver on the emulated PC: power-on hardware, a scripted caller on
// the port, headless console, virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/door_state.h"
#include "door_fixture.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/board.h"
#include "platform/pc/bus.h"
#include "platform/pc/cpu.h"
#include "platform/pc/pic.h"
#include "platform/pc/ports.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"
#include "serial/start.h"
#include "serial/transmit.h"

namespace serial_test {

inline const char* ModelName(UartModel model) {
  switch (model) {
    case UartModel::Uart8250:
      return "8250";
    case UartModel::Uart16450:
      return "16450";
    case UartModel::Uart16550:
      return "16550";
    case UartModel::Uart16550A:
      return "16550A";
  }
  return "?";
}

constexpr UartModel kAllModels[] = {UartModel::Uart8250, UartModel::Uart16450, UartModel::Uart16550,
                                    UartModel::Uart16550A};

inline bool HasFifo(UartModel model) {
  return model == UartModel::Uart16550 || model == UartModel::Uart16550A;
}

}  // namespace serial_test

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture::ResetEveryModule(); }
  void TearDown() override { fixture::ReleaseEveryModule(); }

  // Rebuilds the board with this UART on `com` and the caller attached.
  void Machine(int com, UartModel model = UartModel::Uart16550A) {
    Config().ComPorts[com - 1].Uart = model;
    ResetBoard();
    AttachLine(com, &caller_);
    com_ = com;
  }
  // The door's port start on `com`: Machine, then StartPort at `speed`.
  void Start(int com, UartModel model = UartModel::Uart16550A, uint16_t speed = 2400) {
    Machine(com, model);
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
