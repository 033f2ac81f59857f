#include "app/data_folder.h"

#include "app/settings.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "platform/dos/dos.h"
#include "platform/runtime/halt.h"

namespace {
constexpr uint8_t kAnyEntry = 63;
constexpr uint16_t kNoMoreFiles = 18;
}  // namespace

PString DataFilesPrefix() {
  DosFound found;
  if (DoorSettings.DataFolder.empty() || DosFindFirst(QuestionFileName, kAnyEntry, found) == 0)
    return PString();
  std::string folder = DoorSettings.DataFolder;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  // An empty folder has no entry to find, but is there.
  uint16_t code = DosFindFirst(folder + "*.*", kAnyEntry, found);
  if (code != 0 && code != kNoMoreFiles) {
    TellSysop(PString(DoorSettings.DataFolderOrigin + " cannot be used: no such folder."));
    Halt(1);
  }
  return PString(folder);
}
