#include "topten/bulletin_lock.h"

#include "core/file_names.h"
#include "platform/dos/dos.h"
#include "topten/topten.h"

namespace {
DosHandle g_lock_handle = 0;
bool g_locked = false;

constexpr uint8_t kLockFileMode = DosAccessReadWrite | DosShareDenyNone;
}  // namespace

void LockBulletins() {
  if (g_locked) return;
  PString name = BulletinSideName(LockExtension);
  DosHandle handle;
  uint16_t error = DosOpen(name.view(), kLockFileMode, handle);
  if (error == DosErrFileNotFound) {
    // The lock file is made once and never replaced or removed, so that every
    // node locks the same file. A create that loses the race to another node
    // is refused by the sharing rules; the open after it finds that node's file.
    DosHandle created;
    if (DosCreate(name.view(), 0, created) == 0) DosClose(created);
    error = DosOpen(name.view(), kLockFileMode, handle);
  }
  if (error != 0) return;
  if (DosLockExclusive(handle) != 0) {
    DosClose(handle);
    return;
  }
  g_lock_handle = handle;
  g_locked = true;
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
