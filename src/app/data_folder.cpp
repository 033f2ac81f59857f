#include "app/data_folder.h"

#include "app/settings.h"
#include "core/door_state.h"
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

// The first of the places that holds `name`, else the last place given.
PString FirstHolding(const char* name, const std::vector<PString>& folders) {
  PString last;
  for (const PString& folder : folders) {
    last = folder + name;
    if (Exists(last)) return last;
  }
  return last;
}
}  // namespace

PString DataFolder() {
  return DoorSettings.DataFolder.empty() ? PString() : AsFolder(DoorSettings.DataFolder);
}

PString DataFolderProblem() {
  if (DoorSettings.DataFolder.empty()) return PString();
  // An empty folder has no entry to find, but is there.
  DosFound found;
  uint16_t code = DosFindFirst((DataFolder() + "*.*").view(), kAnyEntry, found);
  if (code == 0 || code == kNoMoreFiles) return PString();
  // What stands at the name itself tells the rest.
  std::string name = DoorSettings.DataFolder;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (DosFindFirst(name, kAnyEntry, found) != 0) return "no such folder";
  if (!(found.Attributes & DosAttrDirectory)) return "not a folder";
  return "its entries cannot be read";
}

DataFilesRecord FindDataFiles() {
  if (PString why = DataFolderProblem(); !why.empty()) {
    TellSysop(PString(DoorSettings.DataFolderOrigin + " cannot be used: ") + why + ".");
    Halt(1);
  }
  PString data = DataFolder();
  DataFilesRecord files;
  // A question file nowhere is reported under its own name, as a sysop
  // looks for it in the door's folder.
  files.QuestionFile = FirstHolding(QuestionFileName, QuestionFileFolders());
  if (!Exists(files.QuestionFile)) files.QuestionFile = QuestionFileName;
  files.LimitFile = FirstHolding(LimitFileName, {PString(), data});
  PString plain = PString(BulletinBase) + PlainBulletinExtension;
  files.BulletinBase = PString(BulletinBase);
  if (!Exists(plain) && !data.empty()) files.BulletinBase = data + BulletinBase;
  return files;
}

std::vector<PString> QuestionFileFolders() {
  std::vector<PString> folders = {PString()};
  if (PString data = DataFolder(); !data.empty()) folders.push_back(data);
  folders.push_back(AsFolder(DosProgramFolder()) + kShareFolder);
  return folders;
}

void ChooseBulletinNames(const DataFilesRecord& files) {
  if (DoorState.DisplayBase.empty()) {
    DoorState.DisplayPathGiven = false;
    DoorState.DisplayBase = files.BulletinBase;
    DoorState.BulletinExtension = PlainBulletinExtension;
  } else {
    DoorState.BulletinExtension = DisplayPlainExtension;
  }
}
