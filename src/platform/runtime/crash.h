// The crash-hook chain, beside the exit chain: what the door holds of the
// host (a terminal in raw mode, a descriptor made non-blocking) is put back
// when the program crashes (SIGSEGV, SIGABRT, SIGBUS, SIGFPE), where no exit
// hook runs. Each hook runs inside the signal handler, newest first, so it
// may only make async-signal-safe calls; then the signal goes on to whoever
// had it before the first hook came.
#pragma once

using CrashHook = void (*)();

// Adds a hook (once, however often it is added); the handlers go in with
// the first.
void AddCrashHook(CrashHook hook);
// Takes a hook off; with the last one the handlers found are put back.
void RemoveCrashHook(CrashHook hook);
// No hooks, the handlers found put back; for start-up and tests.
void ResetCrashChain();
