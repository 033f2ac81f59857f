#include "platform/runtime/host_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime/events.h"

namespace {
// The file (a pipe nobody reads, a stopped terminal) that held a write
// until a termination came; it would hold the door's end as well, so no
// descriptor on it is written again.
struct HeldFile {
  bool Held = false;
  dev_t Device = 0;
  ino_t Inode = 0;
};
HeldFile g_held_the_end;

bool SameFileAs(int fd, const HeldFile& file) {
  struct stat st {};
  return file.Held && fstat(fd, &st) == 0 && st.st_dev == file.Device && st.st_ino == file.Inode;
}
}  // namespace

bool HeldTheEnd(int fd) { return SameFileAs(fd, g_held_the_end); }

int WriteAllTo(int fd, std::string_view data) {
  if (HeldTheEnd(fd)) return EINTR;
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) {
      if (TerminationSignal() == 0) continue;
      struct stat st {};
      if (fstat(fd, &st) == 0) g_held_the_end = {true, st.st_dev, st.st_ino};
      InterruptEndsTheCall();
      return EINTR;
    }
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

bool DescriptorGoesNowhere(int fd) {
  struct stat out {
  }, null{};
  if (fstat(fd, &out) != 0) return true;
  return S_ISCHR(out.st_mode) && stat("/dev/null", &null) == 0 && out.st_rdev == null.st_rdev;
}

void ResetHostWrites() { g_held_the_end = HeldFile{}; }
