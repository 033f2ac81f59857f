// Find-first and find-next over a host folder, with DOS attributes made up
// from the host (dot-files are hidden, files nobody may write are
// read-only), and the making of a folder.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errno.h"
#include "platform/dos/dos_names.h"

namespace {
uint8_t AttributesOf(std::string_view name, const struct stat& st) {
  uint8_t attributes = S_ISDIR(st.st_mode) ? DosAttrDirectory : DosAttrArchive;
  if (!name.empty() && name[0] == '.') attributes |= DosAttrHidden;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= DosAttrReadOnly;
  return attributes;
}

// Normal, read-only and archive entries always match; hidden, system and
// directory entries only when the search asks for them.
bool AttributesMatch(uint8_t entry, uint8_t search) {
  uint8_t special = entry & (DosAttrHidden | DosAttrSystem | DosAttrDirectory);
  return (special & ~search) == 0;
}
}  // namespace

namespace {
// Where an entry stands in a search: the one spelt as asked first, then the
// others by name, so that the answer never depends on the order of the
// directory.
struct SearchPlace {
  bool Exact = false;
  std::string_view Name;
  bool Before(const SearchPlace& other) const {
    if (Exact != other.Exact) return Exact;
    return Name < other.Name;
  }
};

// The first entry of the search that stands after `after` (from the start
// when it is null).
uint16_t Search(std::string_view pattern, uint8_t attributes, const SearchPlace* after,
                DosFound& found) {
  std::string kept_pattern(pattern);
  found = DosFound{};
  found.Pattern = kept_pattern;
  found.SearchAttributes = attributes;
  pattern = kept_pattern;
  if (std::size_t zero = pattern.find('\0'); zero != std::string_view::npos)
    pattern = pattern.substr(0, zero);
  std::string_view folder, last;
  SplitDosName(pattern, folder, last);
  if (DosNameHasWildcards(folder)) return DosErrPathNotFound;
  std::string folder_path = ".";
  if (!folder.empty()) {
    ResolvedName resolved;
    if (ResolveDosName(folder, resolved) != 0 || !resolved.Exists) return DosErrPathNotFound;
    folder_path = resolved.HostPath;
  }
  struct stat folder_stat;
  if (stat(folder_path.c_str(), &folder_stat) != 0 || !S_ISDIR(folder_stat.st_mode))
    return DosErrPathNotFound;
  // A search for the volume label alone: there is none.
  if (attributes == DosAttrVolume || last.empty()) return DosErrNoMoreFiles;

  DIR* dir = opendir(folder_path.c_str());
  if (dir == nullptr) return DosErrPathNotFound;
  bool any = false;
  bool exact = false;
  while (dirent* e = readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (!DosPatternMatches(last, name)) continue;
    SearchPlace place{name == last, name};
    if (after && !after->Before(place)) continue;
    if (any && !place.Before(SearchPlace{exact, found.Name})) continue;
    std::string path = folder_path + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
    uint8_t entry = AttributesOf(name, st);
    if (!AttributesMatch(entry, attributes)) continue;
    any = true;
    exact = place.Exact;
    found.Name = std::string(name);
    found.Attributes = entry;
    found.Size = st.st_size > 0xFFFF'FFFFLL ? 0xFFFF'FFFFu : static_cast<uint32_t>(st.st_size);
  }
  closedir(dir);
  return any ? 0 : DosErrNoMoreFiles;
}
}  // namespace

uint16_t DosFindFirst(std::string_view pattern, uint8_t attributes, DosFound& found) {
  return Search(pattern, attributes, nullptr, found);
}

uint16_t DosFindNext(DosFound& found) {
  if (found.Name.empty()) return DosErrNoMoreFiles;
  std::string pattern = found.Pattern;
  std::string name = found.Name;
  std::string_view folder, last;
  SplitDosName(pattern, folder, last);
  SearchPlace after{name == last, name};
  return Search(pattern, found.SearchAttributes, &after, found);
}

uint16_t DosMakeDirectory(std::string_view name) {
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  if (resolved.Exists) return DosErrAccessDenied;
  if (mkdir(resolved.HostPath.c_str(), 0777) != 0)
    return DosErrorFromErrno(errno, resolved.HostPath);
  return 0;
}
