#include "exchange/league_files.h"

#include "platform/dos/dos.h"
#include "platform/textfile/textfile.h"
#include "topten/list_bulletin.h"

namespace {
TextFileRecord g_league_file;
constexpr uint16_t kChunk = 4096;
}  // namespace

uint16_t ReadFileBytes(const PString& name, std::size_t most, std::string& bytes, bool& larger) {
  bytes.clear();
  larger = false;
  DosHandle handle;
  if (uint16_t error = DosOpen(name.view(), DosAccessRead | DosShareDenyNone, handle)) return error;
  char buffer[kChunk];
  uint16_t error = 0;
  for (;;) {
    uint16_t done = 0;
    if ((error = DosRead(handle, buffer, kChunk, done)) != 0 || done == 0) break;
    if (bytes.size() + done > most) {
      larger = true;
      break;
    }
    bytes.append(buffer, done);
  }
  uint16_t closed = DosClose(handle);
  return error != 0 ? error : closed;
}

uint16_t WriteFileBytes(const PString& name, std::string_view bytes) {
  return ReplaceFileWith(g_league_file, name, bytes);
}

namespace {
PString WithoutSeparator(PString name) {
  while (name.size() > 1 && (name[name.size() - 1] == '/' || name[name.size() - 1] == '\\'))
    name.Truncate(name.size() - 1);
  return name;
}
}  // namespace

bool FolderIsThere(const PString& folder) {
  DosFound found;
  return DosFindFirst(WithoutSeparator(folder).view(), DosAttrDirectory | DosAttrHidden, found) ==
             0 &&
         (found.Attributes & DosAttrDirectory);
}

uint16_t EnsureFolder(const PString& folder) {
  return FolderIsThere(folder) ? 0 : DosMakeDirectory(WithoutSeparator(folder).view());
}

std::vector<std::string> FileNamesIn(const PString& folder, const char* pattern) {
  std::vector<std::string> names;
  DosFound found;
  for (uint16_t code = DosFindFirst((folder + pattern).view(), 0, found); code == 0;
       code = DosFindNext(found))
    names.push_back(found.Name);
  return names;
}
