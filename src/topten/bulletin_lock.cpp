#include "topten/bulletin_lock.h"

#include "core/file_names.h"
#include "core/sysop.h"
#include "core/text.h"
#include "door/carrier.h"
#include "platform/config/config.h"
#include "platform/dos/dos.h"
#include "topten/topten.h"

namespace {
DosHandle g_lock_handle = 0;
bool g_locked = false;

// The wait goes in slices, with a carrier test between them.
constexpr int kSliceMs = 250;
}  // namespace

PString LockBulletins() {
  if (g_locked) return PString();
  PString name = BulletinSideName(LockExtension);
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
  g_lock_handle = handle;
  g_locked = true;
  return PString();
}

void UnlockBulletins() {
  if (!g_locked) return;
  DosUnlock(g_lock_handle);
  DosClose(g_lock_handle);
  g_locked = false;
}

bool BulletinsLocked() { return g_locked; }

void ResetBulletinLock() {
  // The handle itself goes with the DOS layer's reset.
  g_lock_handle = 0;
  g_locked = false;
}
