#include "app/data_folder.h"

#include "app/settings.h"
#include "core/file_names.h"
#include "core/sysop.h"
#include "platform/dos/dos.h"
#include "platform/runtime/halt.h"

namespace {
constexpr uint8_t kAnyEntry = 63;
constexpr uint16_t kNoMoreFiles = 18;
// The installed door's bundled questions, beside its program folder.
constexpr const char* kShareFolder = "../share/quibblemore/";

bool Exists(const PString& name) {
  DosFound found;
  return DosFindFirst(name.view(), kAnyEntry, found) == 0;
}

// The folder with a separator behind it, so that a file name can follow.
PString AsFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return PString(folder);
}

// The data folder, which must be there once it is set; "" when none is set.
PString DataFolder() {
  if (DoorSettings.DataFolder.empty()) return PString();
  PString folder = AsFolder(DoorSettings.DataFolder);
  // An empty folder has no entry to find, but is there.
  DosFound found;
  uint16_t code = DosFindFirst((folder + "*.*").view(), kAnyEntry, found);
  if (code != 0 && code != kNoMoreFiles) {
    TellSysop(PString(DoorSettings.DataFolderOrigin + " cannot be used: no such folder."));
    Halt(1);
  }
  return folder;
}

// The first of the places that holds `name`, else the last place given.
PString FirstHolding(const char* name, std::initializer_list<PString> folders) {
  PString last;
  for (const PString& folder : folders) {
    last = folder + name;
    if (Exists(last)) return last;
  }
  return last;
}
}  // namespace

DataFilesRecord FindDataFiles() {
  PString data = DataFolder();
  PString share = AsFolder(DosProgramFolder()) + kShareFolder;
  DataFilesRecord files;
  // A question file nowhere is reported under its own name, as designed.
  files.QuestionFile = FirstHolding(QuestionFileName, {PString(), data, share});
  if (!Exists(files.QuestionFile)) files.QuestionFile = QuestionFileName;
  files.LimitFile = FirstHolding(LimitFileName, {PString(), data});
  PString plain = PString(BulletinBase) + PlainBulletinExtension;
  files.BulletinBase = PString(BulletinBase);
  if (!Exists(plain) && !data.empty()) files.BulletinBase = data + BulletinBase;
  return files;
}
