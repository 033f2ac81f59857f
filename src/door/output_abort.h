// The caller or the sysop stops output with Ctrl-C, Ctrl-K or Space.
#pragma once

// Reads at most one waiting key at the start of every DoorWrite.
void CheckOutputAbort();
// Output resumes here: called just before each prompt, so that an abort
// skips the rest of the current screen but never a prompt.
void ResumeOutput();
