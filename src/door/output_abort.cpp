#include "door/output_abort.h"

#include "core/door_state.h"
#include "door/keys.h"
#include "platform/console/console.h"
#include "serial/serial.h"

void CheckOutputAbort() {
  uint8_t k;
  if (DoorState.RemoteMode && SerialCharReady()) {
    k = GetDoorKey();
  } else if (KeyWaiting()) {
    // Read directly: a sysop key gives 0 here and its scan code stays waiting.
    k = ReadKey();
  } else {
    return;
  }
  if (k == 3 || k == 11 || k == 32) DoorState.OutputAborted = true;
}

void ResumeOutput() { DoorState.OutputAborted = false; }
