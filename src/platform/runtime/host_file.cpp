#include "platform/runtime/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a file";
}

bool Allowed(mode_t mode, DevicesToo devices) {
  return S_ISREG(mode) || (devices == DevicesToo::Yes && S_ISCHR(mode));
}

std::string Refusal(mode_t mode, DevicesToo devices) {
  return std::string("it is ") + KindOf(mode) +
         (devices == DevicesToo::Yes ? ", not a file or a character device" : ", not a file");
}
}  // namespace

int OpenHostFile(const std::string& path, int flags, mode_t mode, DevicesToo devices,
                 std::string& not_a_file, struct stat* found) {
  not_a_file.clear();
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
  struct stat own {};
  struct stat& st = found ? *found : own;
  if (fd < 0) {
    int error = errno;
    // Writing to a FIFO without a reader, or to a socket, is refused with
    // ENXIO, which names neither.
    if (error == ENXIO && stat(path.c_str(), &st) == 0 && !Allowed(st.st_mode, devices))
      not_a_file = Refusal(st.st_mode, devices);
    errno = error;
    return -1;
  }
  int error = fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && !Allowed(st.st_mode, devices)) not_a_file = Refusal(st.st_mode, devices);
  if (error != 0 || !not_a_file.empty()) {
    close(fd);
    errno = error;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
