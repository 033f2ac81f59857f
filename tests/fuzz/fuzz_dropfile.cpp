// The drop file QXDOORS.DAT as the BBS leaves it, read as the door reads it,
// then the status line drawn from it. The first byte chooses /L.
#include "core/door_state.h"
#include "core/file_names.h"
#include "door/dropfile.h"
#include "door/statusline.h"
#include "fuzz_support.h"
#include "platform/console/console.h"
#include "platform/runtime/halt.h"
#include "sharedfile/sharedfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::PowerOn();
  DoorState.LocalMode = (data[0] & 1) != 0;
  fuzz::WriteFile(DropFileNames[0],
                  std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    FindDropFile();
    AssignShared(DropFileText, DoorState.DropFileName);
    ReadDropFile();
    ShowStatusLine();
  } catch (const HaltException&) {
    return 0;  // a refused port or a missing drop file ends the door by design
  }
  FUZZ_CHECK(DoorState.RemoteMode == !DoorState.LocalMode);
  if (DoorState.StatusGate >= 0) FUZZ_CHECK(ScreenRowText(25).substr(0, 5) == "User:");
  // Whatever the name holds, the labels stay where they are.
  if (DoorState.StatusGate >= 0 && DoorState.CallerName.size() < 33)
    FUZZ_CHECK(ScreenRowText(25).substr(39, 9) == "Security:");
  FUZZ_CHECK(CursorRow() >= 1 && CursorRow() <= 24);
  return 0;
}
