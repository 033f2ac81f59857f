// One node at a time draws on a terminal and reads its keys: the first that
// claims it. Several nodes of a BBS run in the foreground share its console;
// a second screen over the first, and a second "terminal as found" put back
// at its end, would leave the console garbled and raw.
//
// The claim is held by the kernel for the process (a listening socket in the
// abstract namespace, named by the terminal's device), so it goes with the
// process however it ends; no file is left to go stale.
#pragma once

#include <string>

// Claims the terminal on `fd` (true also when this process has it already).
// False when another process holds it; `holder` then says which, as a
// message can name it ("process 1234").
bool ClaimTerminal(int fd, std::string& holder);
// `fd` is a terminal that another process has claimed.
bool TerminalClaimedByAnother(int fd);
// Lets every claim of this process go.
void ReleaseTerminals();
