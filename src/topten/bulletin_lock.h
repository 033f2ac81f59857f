// The lock that keeps nodes' read-sort-write cycles of the list apart. It is
// held on a file of its own beside the bulletins, since those are replaced
// by rename while it is held.
#pragma once

void LockBulletins();
void UnlockBulletins();
// Fills TopTenList from the plain bulletin as it stands now (placeholders
// where it has no line), with the percentages of its lines.
void ReloadTopTenList();
