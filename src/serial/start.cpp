#include "serial/start.h"

#include <string>

#include "core/door_state.h"
#include "platform/console/console.h"
#include "platform/pc/com_lines.h"
#include "platform/runtime/halt.h"
#include "serial/driver.h"
#include "serial/rings.h"
#include "serial/serial.h"

namespace {
constexpr uint8_t kReportMark = 0xFE;  // the small square of the PC character set

PString UartTypeText() {
  // The 16550A reports as a 16550.
  return UartKindName(UartType.Kind == UartKind::Uart16550A ? UartKind::Uart16550 : UartType.Kind);
}
}  // namespace

uint16_t ChoosePortSpeed() {
  if (DoorState.UseCallerSpeed) return static_cast<uint16_t>(DoorState.CallerSpeed & 0xFFFF);
  return DoorState.PortSpeed;
}

void RefuseComPortBeyondFour(uint8_t port) {
  if (port >= 1 && port <= 4) return;
  PString line =
      PString("COM") + PString(std::to_string(port)) + " cannot be used: only COM1-COM4 exist.";
  ConsoleWriteLn(line);
  ConsoleReportLine(line);
  Halt(1);
}

void StartPort() {
  RefuseComPortBeyondFour(DoorState.ComPort);
  RequireComLine(DoorState.ComPort);
  SerialSettings.Parity = 'N';
  SerialSettings.DataBits = 8;
  SerialSettings.StopBits = 1;
  SerialSettings.Port = DoorState.ComPort;
  SerialSettings.ChainInterrupt = false;
  SerialSettings.CtsRtsFlow = true;
  SerialSettings.DropDtrOnClose = false;
  SerialSettings.BufferedTransmit = false;
  RtsRaised = true;
  InitPortTable();
  ResetPortState();
  SetPortSpeed(ChoosePortSpeed());
  AssertRts();
  PurgeTransmit();
  PurgeReceive();
  ConsoleWriteLn(PString::OfChar(kReportMark) + " " + UartTypeText() + " UART detected.");
}
