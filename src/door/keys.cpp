#include "door/keys.h"

#include "core/door_state.h"
#include "door/carrier.h"
#include "door/output.h"
#include "platform/console/console.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/halt.h"
#include "serial/serial.h"

uint8_t PollKey() {
  DoorState.LastKey = 0;
  if (KeyWaiting()) DoorState.LastKey = GetDoorKey();
  if (DoorState.RemoteMode && SerialCharReady()) DoorState.LastKey = GetDoorKey();
  if (DoorState.LastKey != 0) DoorState.LastKeyMs = HostMonotonicMs();
  return DoorState.LastKey;
}

uint8_t GetDoorKey() {
  if (KeyWaiting()) {
    uint8_t k = ReadKey();
    if (k != 0) return k;
    uint8_t scan = ReadKey();
    if (scan == ScanShiftF1) {
      DoorState.EndReason = "the sysop sent the caller back (Shift+F1)";
      if (DoorState.RemoteMode) {
        DoorNewLine();
        DoorNewLine();
        DoorWriteLn(PString("Your Sysop is returning you to ") + DoorState.BbsName + "!");
      }
      Halt(1);
    }
    if (scan == ScanShiftF9 && DoorState.RemoteMode) {
      DoorState.EndReason = "the sysop hung up (Shift+F9)";
      DoorNewLine();
      HangUp();
    }
    return 0;
  }
  if (DoorState.RemoteMode && SerialCharReady()) return RemoteKey();
  // No caller asks with nothing waiting; nothing is the answer.
  return 0;
}

uint8_t RemoteKey() { return SerialCharReady() ? SerialReadChar() : 0; }

void FlushInput() {
  while (KeyWaiting()) ReadKey();
  if (DoorState.RemoteMode) PurgeReceive();
}
