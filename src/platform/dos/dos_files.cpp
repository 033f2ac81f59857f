// File handles: a table of host descriptors behind DOS handle numbers, with
// the DOS share matrix held between processes by open-file-description locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errno.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/share_matrix.h"
#include "platform/runtime/events.h"
#include "platform/runtime/host_file.h"

namespace {
// Lock bytes far beyond any data a DOS program can address (4 GiB): one per
// share marker, a gate that makes the test and the take of an open one step,
// and the byte of DosLockExclusive.
constexpr off_t kMarkerBase = 0x7FFF'FFFF'0000'0000;
constexpr off_t kGateByte = kMarkerBase + 0x10;
constexpr off_t kExclusiveByte = kMarkerBase + 0x20;

constexpr DosHandle kFirstHandle = 5;
constexpr int kHandleCount = 250;

struct OpenFile {
  int Fd = -1;
  uint8_t Access = 0;
  bool HostWritable = false;  // the descriptor may take exclusive locks
  bool ShortWrite = false;    // a write came up short since the last commit
};
std::array<OpenFile, kHandleCount> g_files;

OpenFile* Lookup(DosHandle handle) {
  if (handle < kFirstHandle || handle >= kFirstHandle + kHandleCount) return nullptr;
  OpenFile& f = g_files[handle - kFirstHandle];
  return f.Fd >= 0 ? &f : nullptr;
}

int FreeSlot() {
  for (int i = 0; i < kHandleCount; ++i)
    if (g_files[i].Fd < 0) return i;
  return -1;
}

bool CanRead(uint8_t access) { return access == DosAccessRead || access == DosAccessReadWrite; }
bool CanWrite(uint8_t access) { return access == DosAccessWrite || access == DosAccessReadWrite; }

// What DOS calls the read-only attribute: no write permission for anyone.
bool HasReadOnlyAttribute(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Gives the file at `path` the mode of `old` and, where this process may,
// its owner and group; the file itself, never through a link.
uint16_t TakeOverAttributes(const std::string& path, const struct stat& old) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? DosErrAccessDenied : DosErrorFromErrno(errno, path);
  struct stat st;
  uint16_t result = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = DosErrAccessDenied;
  } else {
    if (fchmod(fd, old.st_mode & 07777) != 0) result = DosErrorFromErrno(errno);
    // Without the right to give the file away, at least its group.
    if (result == 0 && (st.st_uid != old.st_uid || st.st_gid != old.st_gid) &&
        fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  close(fd);
  return result;
}

// The new name is on disk only once its folder is: without this a machine
// that loses power may come back with the old file under the name. A folder
// this process may not read, or a file system that does not sync folders,
// leaves the rename as it stands.
uint16_t SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  if (error == EINVAL || error == EROFS || error == EBADF || error == EOPNOTSUPP) return 0;
  return DosErrorFromErrno(error);
}

int LockCall(int fd, int command, short type, off_t start) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR && command == F_OFD_SETLKW && !TerminationPending());
  if (rc == 0 && command == F_OFD_GETLK) return lock.l_type == F_UNLCK ? 0 : 1;
  return rc;
}

bool LocksUnsupported(int error) {
  return error == EINVAL || error == ENOLCK || error == EOPNOTSUPP;
}

// Takes this open's markers, then looks for another handle holding one that
// conflicts. Taking before testing keeps two openers from both getting in
// even when one of them cannot take the gate (a descriptor that may not
// write); behind the gate the two steps are one.
uint16_t JoinShare(int fd, bool may_gate, uint8_t mode) {
  bool gated = may_gate && LockCall(fd, F_OFD_SETLKW, F_WRLCK, kGateByte) == 0;
  uint16_t result = 0;
  bool unsupported = false;
  uint8_t held = ShareMarkersHeld(mode);
  uint8_t probed = ShareMarkersProbed(mode);
  for (int m = 0; m < ShareMarkerCount && result == 0 && !unsupported; ++m) {
    if ((held & (1u << m)) == 0) continue;
    if (LockCall(fd, F_OFD_SETLK, F_RDLCK, kMarkerBase + m) != 0) {
      // A file system without byte locks cannot share; the open goes ahead.
      if (LocksUnsupported(errno))
        unsupported = true;
      else
        result = DosErrSharingViolation;
    }
  }
  for (int m = 0; m < ShareMarkerCount && result == 0 && !unsupported; ++m) {
    if ((probed & (1u << m)) == 0) continue;
    int found = LockCall(fd, F_OFD_GETLK, F_WRLCK, kMarkerBase + m);
    if (found == 1) result = DosErrSharingViolation;
    if (found < 0) unsupported = true;
  }
  if (gated) LockCall(fd, F_OFD_SETLK, F_UNLCK, kGateByte);
  return result;
}

// Opens the host descriptor read/write when the host allows, so that it can
// take every lock; DOS access is then kept by the table. The open never waits
// (a FIFO without a writer, a device), and only a file is kept: anything else
// is refused as DOS refuses a folder, with EISDIR, since reading a FIFO or a
// device could hold the door for ever.
int OpenHost(const std::string& path, uint8_t access, int extra_flags, mode_t create_mode,
             bool& host_writable, struct stat& st) {
  std::string not_a_file;
  int fd = OpenHostFile(path, O_RDWR | extra_flags, create_mode, DevicesToo::No, not_a_file, &st);
  host_writable = fd >= 0;
  if (fd < 0 && not_a_file.empty() && access == DosAccessRead &&
      (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY))
    fd = OpenHostFile(path, O_RDONLY | extra_flags, create_mode, DevicesToo::No, not_a_file, &st);
  if (fd < 0 && !not_a_file.empty()) errno = EISDIR;
  return fd;
}

}  // namespace

uint16_t PublishDescriptor(int fd, uint8_t access, bool host_writable, uint8_t share_mode,
                           DosHandle& handle) {
  int slot = FreeSlot();
  if (slot < 0) {
    close(fd);
    return DosErrTooManyOpenFiles;
  }
  if (uint16_t refused = JoinShare(fd, host_writable, share_mode)) {
    close(fd);
    return refused;
  }
  g_files[slot] = OpenFile{fd, access, host_writable, false};
  handle = static_cast<DosHandle>(kFirstHandle + slot);
  return 0;
}

namespace {
uint16_t Publish(int fd, uint8_t access, bool host_writable, uint8_t share_mode,
                 DosHandle& handle) {
  return PublishDescriptor(fd, access, host_writable, share_mode, handle);
}
}  // namespace

uint16_t DosOpen(std::string_view name, uint8_t mode, DosHandle& handle) {
  // What the door has written goes out before host file I/O, which may
  // block (a folder on NFS): a verdict never waits behind the next record.
  FlushHeldOutput();
  if (!DosModeIsValid(mode)) return DosErrInvalidAccess;
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  if (FreeSlot() < 0) return DosErrTooManyOpenFiles;
  uint8_t access = mode & 0x07;
  bool host_writable = false;
  struct stat st {};
  int fd = OpenHost(resolved.HostPath, access, 0, 0, host_writable, st);
  if (fd < 0) return DosErrorFromErrno(errno, resolved.HostPath);
  bool read_only = HasReadOnlyAttribute(st);
  // DOS opens no read-only file for writing.
  if (read_only && CanWrite(access)) {
    close(fd);
    return DosErrAccessDenied;
  }
  return Publish(fd, access, host_writable, DosEffectiveShareMode(mode, read_only), handle);
}

uint16_t DosCreate(std::string_view name, uint8_t attributes, DosHandle& handle) {
  FlushHeldOutput();
  if (attributes & (DosAttrVolume | DosAttrDirectory)) return DosErrAccessDenied;
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  if (FreeSlot() < 0) return DosErrTooManyOpenFiles;
  mode_t permissions = (attributes & DosAttrReadOnly) ? 0444 : 0666;
  // A file that vanishes between the two opens is created on the next round;
  // one that keeps doing so is refused rather than chased for ever.
  for (int round = 0;; ++round) {
    bool host_writable = false;
    struct stat st {};
    // A new file's read-only mode applies from the next open on.
    int fd = OpenHost(resolved.HostPath, DosAccessReadWrite, O_CREAT | O_EXCL, permissions,
                      host_writable, st);
    if (fd >= 0) {
      return Publish(fd, DosAccessReadWrite, true, DosShareCompat | DosAccessReadWrite, handle);
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno, resolved.HostPath);
    // What stands there is cut only when it is a file itself: a symbolic
    // link (dangling or not) would have the door write where it points.
    fd = OpenHost(resolved.HostPath, DosAccessReadWrite, O_NOFOLLOW, 0, host_writable, st);
    if (fd < 0) {
      if (errno == ELOOP) return DosErrAccessDenied;
      if (errno == ENOENT && round < 8) continue;
      return DosErrorFromErrno(errno, resolved.HostPath);
    }
    if (HasReadOnlyAttribute(st)) {
      close(fd);
      return DosErrAccessDenied;
    }
    // Cut only once the share test has let this handle in: a refused create
    // leaves the other handles' file as it was.
    uint16_t result =
        Publish(fd, DosAccessReadWrite, host_writable, DosShareCompat | DosAccessReadWrite, handle);
    if (result != 0) return result;
    if (ftruncate(g_files[handle - kFirstHandle].Fd, 0) != 0) {
      int error = errno;
      DosClose(handle);
      return DosErrorFromErrno(error);
    }
    if (attributes & DosAttrReadOnly) fchmod(g_files[handle - kFirstHandle].Fd, st.st_mode & 07555);
    return 0;
  }
}

uint16_t DosRead(DosHandle handle, void* buffer, uint16_t count, uint16_t& done) {
  FlushHeldOutput();
  done = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  if (!CanRead(f->Access)) return DosErrAccessDenied;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = -1;
    if (int injected = DosInjectedFault(DosSyscall::Read))
      errno = injected;
    else
      n = read(f->Fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR && !InterruptEndsTheCall()) continue;
    if (n < 0) return done > 0 ? 0 : DosErrorFromErrno(errno);
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return 0;
}

uint16_t DosWrite(DosHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
  FlushHeldOutput();
  done = 0;
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  if (!CanWrite(f->Access)) return DosErrAccessDenied;
  if (count == 0) {
    // DOS takes a write of nothing as "the file ends here", cutting or
    // extending it to the current position.
    off_t here = lseek(f->Fd, 0, SEEK_CUR);
    if (here < 0 || ftruncate(f->Fd, here) != 0) return DosErrorFromErrno(errno);
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    ssize_t n = -1;
    if (int injected = DosInjectedFault(DosSyscall::Write))
      errno = injected;
    else
      n = write(f->Fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR && !InterruptEndsTheCall()) continue;
    if (n < 0) {
      // A full disk is a short count, as DOS gives it; commit reports it.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
        f->ShortWrite = true;
        return 0;
      }
      return done > 0 ? 0 : DosErrorFromErrno(errno);
    }
    done = static_cast<uint16_t>(done + n);
  }
  return 0;
}

uint16_t DosSeek(DosHandle handle, int32_t offset, uint8_t method, uint32_t& position) {
  FlushHeldOutput();
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  int64_t base = 0;
  if (method == 1) {
    base = lseek(f->Fd, 0, SEEK_CUR);
  } else if (method == 2) {
    struct stat st;
    base = fstat(f->Fd, &st) == 0 ? st.st_size : -1;
  } else if (method != 0) {
    return DosErrInvalidFunction;
  }
  if (base < 0) return DosErrorFromErrno(errno);
  int64_t target = base + offset;
  if (target < 0 || target > 0xFFFF'FFFFLL) return DosErrSeek;
  if (lseek(f->Fd, static_cast<off_t>(target), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  position = static_cast<uint32_t>(target);
  return 0;
}

uint16_t DosClose(DosHandle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  int fd = f->Fd;
  *f = OpenFile{};
  // Closing the description gives up its share markers and locks; the
  // descriptor is gone even when the close reports an error.
  int injected = DosInjectedFault(DosSyscall::Close);
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return DosErrorFromErrno(injected);
}

uint16_t DosCommit(DosHandle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  int error = DosInjectedFault(DosSyscall::Sync);
  int synced = error != 0 ? -1 : fsync(f->Fd);
  if (synced != 0 && error == 0) error = errno;
  if (f->ShortWrite) {
    f->ShortWrite = false;
    return DosErrDiskFull;
  }
  return synced == 0 ? 0 : DosErrorFromErrno(error);
}

uint16_t DosDelete(std::string_view name) {
  ResolvedName resolved;
  if (uint16_t bad = ResolveDosName(name, resolved)) return bad;
  struct stat st;
  if (lstat(resolved.HostPath.c_str(), &st) != 0)
    return DosErrorFromErrno(errno, resolved.HostPath);
  // Only files are deleted: never a folder, a read-only file, or a link,
  // device or pipe that happens to stand at the name.
  if (!S_ISREG(st.st_mode) || HasReadOnlyAttribute(st)) return DosErrAccessDenied;
  if (unlink(resolved.HostPath.c_str()) != 0) return DosErrorFromErrno(errno, resolved.HostPath);
  return 0;
}

uint16_t DosRename(std::string_view from, std::string_view to) {
  ResolvedName source, target;
  if (uint16_t bad = ResolveDosName(from, source)) return bad;
  if (!source.Exists) return DosErrFileNotFound;
  if (uint16_t bad = ResolveDosName(to, target)) return bad;
  // Unlike DOS, an existing target is replaced, in one step: a writer
  // publishes a finished file this way and readers never see half of one.
  // The target's read-only attribute is honoured as DOS honours it for a
  // delete, and a replaced file keeps its mode, owner and group.
  // Only a file or a link is replaced: a FIFO, a device or a socket at the
  // name is refused as a folder is.
  struct stat old_target;
  if (target.Exists && lstat(target.HostPath.c_str(), &old_target) == 0 &&
      !S_ISLNK(old_target.st_mode)) {
    if (!S_ISREG(old_target.st_mode) || HasReadOnlyAttribute(old_target)) return DosErrAccessDenied;
    if (uint16_t refused = TakeOverAttributes(source.HostPath, old_target)) return refused;
  }
  if (int injected = DosInjectedFault(DosSyscall::Rename)) return DosErrorFromErrno(injected);
  if (rename(source.HostPath.c_str(), target.HostPath.c_str()) != 0)
    return DosErrorFromErrno(errno, target.HostPath);
  return SyncFolder(HostFolderOf(target.HostPath));
}

uint16_t DosLockExclusive(DosHandle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  if (!f->HostWritable) return DosErrAccessDenied;
  if (LockCall(f->Fd, F_OFD_SETLKW, F_WRLCK, kExclusiveByte) != 0)
    return errno == EINTR ? DosErrLockViolation : DosErrorFromErrno(errno);
  return 0;
}

uint16_t DosLockExclusiveWithin(DosHandle handle, int max_ms) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  if (!f->HostWritable) return DosErrAccessDenied;
  // Another process holds the lock, so its release is host time whatever
  // clock the program runs on: the wait sleeps on the host, in short steps
  // that let a termination signal end it at once. A holder keeps the lock
  // for a few milliseconds, so nodes that end together look again within a
  // millisecond, each at its own moments (the steps vary with the clock's
  // low digits): the lock passes from one to the next without idle gaps.
  // A lock held longer is looked at less often.
  constexpr long kBusyStepUs = 1000, kBusyForUs = 250'000, kLongStepUs = 20'000;
  for (long waited_us = 0;;) {
    if (LockCall(f->Fd, F_OFD_SETLK, F_WRLCK, kExclusiveByte) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES) return DosErrorFromErrno(errno);
    if (waited_us >= max_ms * 1000L) return DosErrLockViolation;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long step_us =
        waited_us < kBusyForUs ? kBusyStepUs / 2 + (now.tv_nsec / 1000) % kBusyStepUs : kLongStepUs;
    SafePoint();
    struct timespec step = {0, step_us * 1000L};
    nanosleep(&step, nullptr);
    SafePoint();
    waited_us += step_us;
  }
}

uint16_t DosUnlock(DosHandle handle) {
  OpenFile* f = Lookup(handle);
  if (f == nullptr) return DosErrInvalidHandle;
  if (LockCall(f->Fd, F_OFD_SETLK, F_UNLCK, kExclusiveByte) != 0) return DosErrorFromErrno(errno);
  return 0;
}

void CloseAllDosHandles() {
  for (OpenFile& f : g_files) {
    if (f.Fd >= 0) close(f.Fd);
    f = OpenFile{};
  }
}
