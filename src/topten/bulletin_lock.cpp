#include "topten/bulletin_lock.h"

#include "core/file_names.h"
#include "core/sysop.h"
#include "core/text.h"
#include "door/carrier.h"
#include "platform/config/config.h"
#include "platform/dos/dos.h"
#include "topten/topten.h"

namespace {
FileLock g_bulletin_lock;

// The wait goes in slices, with a carrier test between them.
constexpr int kSliceMs = 250;
}  // namespace

PString TakeFileLock(FileLock& lock, const PString& name) {
  if (lock.Held) return PString();
  PString shown = FileText(name);
  DosHandle handle;
  if (uint16_t error = DosOpenLockFile(name.view(), handle))
    return PString("the lock file ") + shown + " cannot be opened: " + FileErrorText(name, error);
  int slices = Config().LockSeconds * 1000 / kSliceMs;
  for (int slice = 0;; ++slice) {
    uint16_t error = DosLockExclusiveWithin(handle, slice == 0 ? 0 : kSliceMs);
    if (error == 0) break;
    if (error != DosErrLockViolation) {
      DosClose(handle);
      return PString("the lock on ") + shown + " cannot be taken: " + FileErrorText(name, error);
    }
    if (slice >= slices) {
      DosClose(handle);
      return PString("another node held the lock on ") + shown + " for " +
             IntText(Config().LockSeconds) + (Config().LockSeconds == 1 ? " second" : " seconds");
    }
    CarrierOk();
  }
  lock.Handle = handle;
  lock.Held = true;
  return PString();
}

void ReleaseFileLock(FileLock& lock) {
  if (!lock.Held) return;
  DosUnlock(lock.Handle);
  DosClose(lock.Handle);
  lock.Held = false;
}

PString LockBulletins() { return TakeFileLock(g_bulletin_lock, BulletinSideName(LockExtension)); }

void UnlockBulletins() { ReleaseFileLock(g_bulletin_lock); }

bool BulletinsLocked() { return g_bulletin_lock.Held; }

void ResetBulletinLock() {
  // The handle itself goes with the DOS layer's reset.
  g_bulletin_lock = FileLock{};
}
