#include "door/carrier.h"

#include "core/door_state.h"
#include "core/seconds.h"
#include "door/keys.h"
#include "platform/console/console.h"
#include "platform/pc/io_map.h"
#include "platform/pc/ports.h"
#include "platform/runtime/halt.h"
#include "platform/uart/uart_registers.h"
#include "serial/serial.h"

namespace {
constexpr uint8_t kEscapeByte = 0x01;  // Ctrl-A, not '+'
constexpr int kHangUpAttempts = 2;
}  // namespace

bool CarrierDetected() {
  // Only COM1-COM4 have a UART; the port start refuses the others.
  if (DoorState.ComPort < 1 || DoorState.ComPort > ComPortCount) return false;
  return (PortIn(ComBase[DoorState.ComPort - 1] + UartReg::ModemStatus) & Msr::Dcd) != 0;
}

bool CarrierOk() {
  if (!DoorState.RemoteMode) return true;
  if (CarrierDetected()) return true;
  Halt(0);
}

void ModemSend(const PString& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    SendString(PString::OfChar(text[i]));
    DelayMs(10);
  }
}

void ModemCommand(const PString& text) { ModemSend(text + '\r'); }

void WaitSeconds(double seconds) {
  int32_t start = ClockSeconds();
  while (static_cast<double>(ElapsedSeconds(start)) < seconds) {
  }
}

void HangUp() {
  int attempts = 0;
  while (SerialCharReady()) {
    PurgeReceive();
    PurgeTransmit();
    DelayMs(50);
  }
  DelayMs(100);
  while (attempts < kHangUpAttempts && CarrierDetected()) {
    WaitSeconds(2.0);
    PurgeReceive();
    PString escape = PString::OfChar(kEscapeByte);
    ModemSend(escape);
    DelayMs(10);
    ModemSend(escape);
    DelayMs(10);
    ModemSend(escape);
    int32_t start = ClockSeconds();
    for (;;) {
      uint8_t c = RemoteKey();
      if (c == '0') break;
      if (ElapsedSeconds(start) >= 2) break;
      WaitSeconds(0.8);
    }
    ModemCommand("ATH");
    ++attempts;
    WaitSeconds(0.3);
  }
  if (CarrierDetected()) PulseDtr();
}
