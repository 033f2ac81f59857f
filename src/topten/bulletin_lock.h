// The lock that keeps nodes' read-sort-write cycles of the list apart. It is
// held on a file of its own beside the bulletins, since those are replaced
// by rename while it is held.
#pragma once

// Waits for the lock. Without a lock file (a display folder that does not
// exist) it goes on unlocked: there is nothing to write either. Does nothing
// while the lock is held already.
void LockBulletins();
void UnlockBulletins();
bool BulletinsLocked();
void ResetBulletinLock();
