// The driver on the emulated PC: power-on hardware, a scripted caller on
// the port, headless console, virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <optional>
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

  // Rebuilds the board with this UART on `com` and the caller attached,
  // paced as the virtual clock has it unless a test asks otherwise.
  void Rebuild(int com, UartKind model = UartKind::Uart16550A,
               std::optional<Pacing> pacing = std::nullopt) {
    Config().ComPorts[com - 1].Uart = model;
    ResetBoard();
    AttachLine(com, &caller_, pacing);
    com_ = com;
  }
  // The door's port start on `com`: Rebuild, then StartPort at `speed`.
  void Start(int com, UartKind model = UartKind::Uart16550A, uint16_t speed = 2400,
             std::optional<Pacing> pacing = std::nullopt) {
    Rebuild(com, model, pacing);
    DoorState.ComPort = static_cast<uint8_t>(com);
    DoorState.PortSpeed = speed;
    StartPort();
  }
  uint16_t Base() const { return ComBase[com_ - 1]; }
  // Lets the virtual clock run, a safe point at each of the UART's
  // deadlines, until `done` (at most ten virtual minutes).
  template <typename Done>
  static void RunUntil(Done done) {
    for (int ms = 0; ms < 600000 && !done(); ++ms) SleepMs(1);
    PortIn(0x80);
  }
  // Until the caller's bytes are all in the ring.
  void Settle() {
    RunUntil([this] {
      return caller_.Waiting() == 0 && !(ComUart(com_).PeekLineStatus() & Lsr::DataReady);
    });
  }
  // Until the transmit ring and the UART have sent everything.
  void RunUntilSent() {
    RunUntil([this] {
      return TransmitRing.Count == 0 &&
             (ComUart(com_).PeekLineStatus() & Lsr::TransmitterIdle) != 0;
    });
  }

  ScriptedLine caller_;
  int com_ = 1;
};
