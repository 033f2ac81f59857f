// Writes to the host's descriptors (the terminal, standard error, the log)
// that a termination may interrupt.
#pragma once

#include <string_view>

// Writes all of `data`, going on after interruptions but for a
// termination's, which ends the door; 0, or the errno it gave up on. A file
// that held a write until a termination came is written no more, through
// any descriptor, so that it cannot hold the door's end as well.
int WriteAllTo(int fd, std::string_view data);
// `fd` is on such a file.
bool HeldTheEnd(int fd);
// `fd` is closed or on /dev/null (a BBS that hands the caller over on a
// socket leaves standard output so): nobody could read what is written there.
bool DescriptorGoesNowhere(int fd);

// No file has held the end; for start-up and tests.
void ResetHostWrites();
