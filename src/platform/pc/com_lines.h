// The lines behind COM1-COM4 as the ZORBELIX_COMn settings give them,
// opened on the host and attached to their UARTs.
#pragma once

// Opens the line of every port that has a setting. A listening port waits
// here for its caller, so the door's play time starts when the caller comes:
// the local screen says "Waiting for a caller on HOST:PORT", Ctrl-C ends the
// door (255) and wait=SECONDS gives up (1). A setting that cannot be used
// ends the door with 1 and one line naming it, before any register is
// touched. Runs before the door's own start-up.
void StartComLines();

// The drop file's port must lead somewhere. With no setting for it, a socket
// on standard input is the caller (inetd style); otherwise the door says
// "COMn leads nowhere" and ends with 1.
void RequireComLine(int com);

// When standard input or output carries the caller (a socket there, or a
// port on stdio) and standard error is the same file, standard error goes to
// /dev/null: the sysop's messages must never reach the caller. Run as soon as
// the settings are known, before the first message.
void KeepReportsOffTheCallersLine();

// Detaches and lets go of every line the settings opened; for tests.
void ResetComLines();
