// The lock that keeps nodes' read-sort-write cycles of the list apart. It is
// held on a file of its own beside the bulletins, since those are replaced
// by rename while it is held. Only a writer takes it; readers never do.
#pragma once

#include "platform/dos/dos.h"
#include "platform/runtime/pstring.h"

// Takes the lock, waiting while another node holds it for as long as the
// lock setting says. The wait sleeps between tries; a lost carrier, SIGHUP
// and SIGTERM end the door during it as anywhere else. Returns an empty
// text once the lock is held (or already was), else why it is not, for the
// sysop: a lock file that cannot be made or opened, or a wait that ran out.
// Without the lock nothing may be written.
PString LockBulletins();
void UnlockBulletins();
bool BulletinsLocked();
void ResetBulletinLock();

// The same discipline on a lock file of another list (the league's): the
// lock is held while `Held`.
struct FileLock {
  DosHandle Handle = 0;
  bool Held = false;
};
// Takes the lock on the file `name` as LockBulletins does.
PString TakeFileLock(FileLock& lock, const PString& name);
void ReleaseFileLock(FileLock& lock);
