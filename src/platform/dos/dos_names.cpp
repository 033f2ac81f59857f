#include "platform/dos/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <ctime>
#include <vector>

#include "platform/config/config.h"
#include "platform/dos/dos_errors.h"

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string Join(const std::string& folder, std::string_view component) {
  if (folder.empty()) return std::string(component);
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += component;
  return path;
}

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of `folder` equal to `component` but for case; the smallest
// name when several are, so that the choice never depends on directory order.
enum class Wanted { AnyEntry, Directory };

bool ScanByCase(const std::string& folder, std::string_view component, Wanted wanted,
                std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(dir)) {
    std::string_view name(e->d_name);
    if (!EqualIgnoringCase(name, component)) continue;
    if (wanted == Wanted::Directory && !IsDirectory(Join(folder, name))) continue;
    if (!any || name < found) found = std::string(name);
    any = true;
  }
  closedir(dir);
  return any;
}

// Folders found by case, kept while the folder they were found in has not
// changed: a BBS's paths are lower case and DOS names upper case, so every
// call would otherwise read each folder on the way. A folder whose last
// change is too recent to tell from a later one (timestamps are coarse) is
// read again each time.
struct FoundFolder {
  std::string Parent;
  std::string Component;
  std::string Found;
  dev_t Device = 0;
  ino_t Inode = 0;
  timespec Changed{};
};
constexpr std::size_t kFoldersKept = 16;
std::vector<FoundFolder> g_found_folders;
std::size_t g_next_kept = 0;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SettledLongAgo(const struct stat& st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec& changed = st.st_mtim.tv_sec > st.st_ctim.tv_sec ? st.st_mtim : st.st_ctim;
  return now.tv_sec - changed.tv_sec >= 2;
}

bool FindByCase(const std::string& folder, std::string_view component, Wanted wanted,
                std::string& found) {
  if (wanted != Wanted::Directory) return ScanByCase(folder, component, wanted, found);
  struct stat st;
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
    return ScanByCase(folder, component, wanted, found);
  for (const FoundFolder& kept : g_found_folders)
    if (kept.Parent == folder && kept.Component == component && kept.Device == st.st_dev &&
        kept.Inode == st.st_ino && SameTime(kept.Changed, st.st_mtim) && SettledLongAgo(st)) {
      found = kept.Found;
      return true;
    }
  if (!ScanByCase(folder, component, wanted, found)) return false;
  if (SettledLongAgo(st)) {
    FoundFolder kept{folder, std::string(component), found, st.st_dev, st.st_ino, st.st_mtim};
    if (g_found_folders.size() < kFoldersKept) {
      g_found_folders.push_back(std::move(kept));
    } else {
      g_found_folders[g_next_kept] = std::move(kept);
      g_next_kept = (g_next_kept + 1) % kFoldersKept;
    }
  }
  return true;
}

bool PartMatches(std::string_view pattern, std::string_view name) {
  std::size_t i = 0;
  for (char p : pattern) {
    // As in an 8.3 name, '*' stands for the rest of the part.
    if (p == '*') return true;
    if (i < name.size()) {
      if (p != '?' && Fold(p) != Fold(name[i])) return false;
      ++i;
    } else if (p != '?') {
      return false;
    }
  }
  return i == name.size();
}

std::vector<std::string_view> WithinTheDrive(const std::vector<std::string_view>& components) {
  std::vector<std::string_view> kept;
  for (std::string_view component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(component);
  }
  return kept;
}

void SplitAtLastDot(std::string_view s, std::string_view& base, std::string_view& ext,
                    bool& has_dot) {
  std::size_t dot = s.rfind('.');
  has_dot = dot != std::string_view::npos;
  base = has_dot ? s.substr(0, dot) : s;
  ext = has_dot ? s.substr(dot + 1) : std::string_view();
}
}  // namespace

uint16_t ResolveDosName(std::string_view name, ResolvedName& resolved, Resolution how) {
  resolved = ResolvedName{};
  // A DOS name ends at its zero.
  if (std::size_t zero = name.find('\0'); zero != std::string_view::npos)
    name = name.substr(0, zero);
  if (name.empty()) return DosErrFileNotFound;

  std::string folder;
  std::string_view rest = name;
  bool on_a_drive = false;
  if (name.size() >= 2 && name[1] == ':') {
    on_a_drive = true;
    char letter = Fold(name[0]);
    if (letter < 'A' || letter > 'Z') return DosErrPathNotFound;
    folder = Config().DriveFolders[letter - 'A'];
    if (folder.empty()) return DosErrPathNotFound;
    // No current folder per drive: "C:NAME" is taken from the drive's top.
    rest = name.substr(2);
  } else if (IsSeparator(name[0])) {
    // Without a drive, a rooted name is a host path.
    folder = "/";
  }

  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      if (i > start) components.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  // On a drive, as in DOS, ".." stops at the drive's top ("C:\.." is "C:\"),
  // so that no name leaves the folder the drive stands for.
  if (on_a_drive) components = WithinTheDrive(components);

  uint16_t result = 0;
  std::string path = folder;
  bool exists = components.empty() && !folder.empty();
  for (std::size_t c = 0; c < components.size(); ++c) {
    std::string_view component = components[c];
    bool last = c + 1 == components.size();
    // Names DOS refuses: wildcards, and a file name with nothing before its
    // extension (a path that ends in a separator or a drive gives one).
    if (result == 0 && (DosNameHasWildcards(component) ||
                        (last && component[0] == '.' && component != "." && component != ".."))) {
      result = DosErrPathNotFound;
      if (how != Resolution::BestEffort) return result;
    }
    std::string exact = Join(path, component);
    std::string by_case;
    if (last) {
      if (EntryExists(exact)) {
        path = exact;
        exists = true;
      } else if (result == 0 && FindByCase(path, component, Wanted::AnyEntry, by_case)) {
        path = Join(path, by_case);
        exists = true;
      } else {
        path = exact;
      }
    } else if (IsDirectory(exact)) {
      path = exact;
    } else if (result == 0 && FindByCase(path, component, Wanted::Directory, by_case)) {
      path = Join(path, by_case);
    } else {
      result = DosErrPathNotFound;
      if (how != Resolution::BestEffort) return result;
      path = exact;
    }
  }
  if (path.empty()) path = ".";
  if (path.size() >= PATH_MAX && result == 0) {
    result = DosErrPathNotFound;
    if (how != Resolution::BestEffort) return result;
  }
  resolved.HostPath = std::move(path);
  resolved.Exists = exists && result == 0;
  return result;
}

void SplitDosName(std::string_view name, std::string_view& folder, std::string_view& last) {
  std::size_t cut = 0;
  if (name.size() >= 2 && name[1] == ':') cut = 2;
  for (std::size_t i = name.size(); i > cut; --i) {
    if (IsSeparator(name[i - 1])) {
      cut = i;
      break;
    }
  }
  folder = name.substr(0, cut);
  last = name.substr(cut);
}

bool DosNameHasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool DosPatternMatches(std::string_view pattern, std::string_view name) {
  std::string_view pattern_base, pattern_ext, name_base, name_ext;
  bool pattern_dot = false, name_dot = false;
  SplitAtLastDot(pattern, pattern_base, pattern_ext, pattern_dot);
  SplitAtLastDot(name, name_base, name_ext, name_dot);
  return PartMatches(pattern_base, name_base) && PartMatches(pattern_ext, name_ext);
}

void ForgetFoundFolders() {
  g_found_folders.clear();
  g_next_kept = 0;
}
