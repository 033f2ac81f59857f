// The file calls a writer that replaces files needs beyond DOS 2: create a
// new file only (5Bh), the true name behind a name (60h), and the file that
// carries a lock. None of them ever writes through a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errno.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/runtime/host_file.h"

namespace {
// Symbolic links followed before a name counts as a loop, as the host does.
constexpr int kMaxLinkHops = 40;

std::string LastOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string HostFolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

uint16_t DosCreateNew(std::string_view name, uint8_t attributes, DosHandle& handle) {
  if (attributes & (DosAttrVolume | DosAttrDirectory)) return DosErrAccessDenied;
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  mode_t permissions = (attributes & DosAttrReadOnly) ? 0444 : 0666;
  // O_EXCL: whatever stands at the name, a dangling link included, refuses.
  int fd = open(resolved.HostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                permissions);
  if (fd < 0) return DosErrorFromErrno(errno, resolved.HostPath);
  return PublishDescriptor(fd, DosAccessReadWrite, true, DosShareCompat | DosAccessReadWrite,
                           handle);
}

uint16_t DosOpenLockFile(std::string_view name, DosHandle& handle, MissingLockFile missing) {
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  // Made or opened in one call, so two nodes never race between the two,
  // and never through a link.
  int make = missing == MissingLockFile::Make ? O_CREAT : 0;
  std::string not_a_file;
  int fd =
      OpenHostFile(resolved.HostPath, O_RDWR | make | O_NOFOLLOW, 0666, DevicesToo::No, not_a_file);
  if (fd < 0 && (!not_a_file.empty() || errno == ELOOP)) return DosErrAccessDenied;
  if (fd < 0) return DosErrorFromErrno(errno, resolved.HostPath);
  return PublishDescriptor(fd, DosAccessReadWrite, true, DosShareDenyNone | DosAccessReadWrite,
                           handle);
}

uint16_t DosTrueName(std::string_view name, std::string& true_name) {
  true_name.clear();
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  std::string path = resolved.HostPath;
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hop == kMaxLinkHops) return DosErrPathNotFound;
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return DosErrorFromErrno(n < 0 ? errno : ENOENT, path);
    std::string next(target, static_cast<std::size_t>(n));
    path = next[0] == '/' ? next : HostFolderOf(path) + "/" + next;
  }
  char* folder = realpath(HostFolderOf(path).c_str(), nullptr);
  if (folder == nullptr) return DosErrorFromErrno(errno, path);
  std::string base(folder);
  std::free(folder);
  true_name = (base == "/" ? std::string() : base) + "/" + LastOf(path);
  return 0;
}
