// The exit-hook chain and the end of the program. Halt runs the hooks, newest
// first, each taking itself off the chain by running, then ends the process.
#pragma once

#include <cstdint>

using ExitHook = void (*)();

// The hook that runs first on Halt. A hook that wants the one before it to run
// saves this value when installing itself and puts it back while it runs.
extern ExitHook ExitProc;
// The code Halt was called with; hooks may read it.
extern int ExitCode;

// Runs the chain and ends the program with `code`. In tests (HaltMode::Throw)
// it throws HaltException after the chain has run, so the end is a value.
[[noreturn]] void Halt(int code);

// True from the start of Halt on: the program is ending with ExitCode.
bool Halting();

enum class HaltMode { Exit, Throw };
void SetHaltMode(HaltMode mode);

struct HaltException {
  int Code;
};

// Hooks that the platform itself runs after the whole chain (putting the
// terminal back, flushing output). They survive the door's own hook handling.
void AddPlatformExitHook(void (*hook)());

// Empties the chain; for start-up and tests.
void ResetExitChain();
