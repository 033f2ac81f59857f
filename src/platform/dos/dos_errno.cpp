#include "platform/dos/dos_errno.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos/dos_errors.h"

namespace {
bool FolderOfExists(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;  // the current folder
  std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

uint16_t DosErrorFromErrno(int error, const std::string& host_path) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      return host_path.empty() || FolderOfExists(host_path) ? DosErrFileNotFound
                                                            : DosErrPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosErrTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
    case ENOTEMPTY:
    case EBUSY:
    case ENXIO:  // a socket at the name, a device without its hardware
      return DosErrAccessDenied;
    case EBADF:
      return DosErrInvalidHandle;
    case ENOMEM:
      return DosErrInsufficientMemory;
    case EINVAL:
      return DosErrInvalidFunction;
    case EXDEV:
      return DosErrNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosErrDiskFull;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK:
      return DosErrLockViolation;
    case EEXIST:
      return DosErrFileExists;
    default:
      return DosErrGeneralFailure;
  }
}
