#include "platform/runtime/halt.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

ExitHook ExitProc = nullptr;
int ExitCode = 0;

namespace {
HaltMode g_halt_mode = HaltMode::Exit;
std::vector<void (*)()>& PlatformHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
bool g_platform_hooks_ran = false;
bool g_halting = false;
}  // namespace

bool Halting() { return g_halting; }

void SetHaltMode(HaltMode mode) { g_halt_mode = mode; }

void AddPlatformExitHook(void (*hook)()) {
  for (auto h : PlatformHooks())
    if (h == hook) return;
  PlatformHooks().push_back(hook);
}

void ResetExitChain() {
  ExitProc = nullptr;
  ExitCode = 0;
  g_platform_hooks_ran = false;
  g_halting = false;
}

void Halt(int code) {
  ExitCode = code;
  g_halting = true;
  // A hook that halts again runs the rest of the chain from inside itself;
  // each hook is taken off before it runs, so none runs twice.
  while (ExitProc != nullptr) {
    ExitHook hook = ExitProc;
    ExitProc = nullptr;
    hook();
  }
  if (!g_platform_hooks_ran) {
    g_platform_hooks_ran = true;
    for (auto it = PlatformHooks().rbegin(); it != PlatformHooks().rend(); ++it) (*it)();
  }
  if (g_halt_mode == HaltMode::Throw) throw HaltException{ExitCode};
  std::fflush(nullptr);
  std::exit(ExitCode & 0xFF);
}
