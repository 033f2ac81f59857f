/*
 * Keeps a fixed table of hooks and the signal actions found before the first one, both in one
 * global that the handler reads. The first hook added installs the handlers and the last one
 * removed restores what was there. A crash runs the hooks, restores the earlier action for that
 * signal and raises it again.
 */
#include "platform/runtime/crash.h"

#include <csignal>

namespace {
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
// A fixed table, read by the signal handler: nothing of it is allocated.
constexpr int kMostCrashHooks = 8;

struct CrashChain {
  CrashHook Hooks[kMostCrashHooks] = {};
  int Count = 0;
  struct sigaction Before[kCrashSignalCount] = {};
};
CrashChain g_crash_chain;

void OnCrash(int sig) {
  for (int i = g_crash_chain.Count - 1; i >= 0; --i) g_crash_chain.Hooks[i]();
  for (int i = 0; i < kCrashSignalCount; ++i)
    if (kCrashSignals[i] == sig) sigaction(sig, &g_crash_chain.Before[i], nullptr);
  // SA_NODEFER leaves the signal unblocked here, so the earlier action takes it at once.
  raise(sig);
}

void InstallHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_NODEFER;
  for (int i = 0; i < kCrashSignalCount; ++i)
    sigaction(kCrashSignals[i], &sa, &g_crash_chain.Before[i]);
}

void RemoveHandlers() {
  for (int i = 0; i < kCrashSignalCount; ++i)
    sigaction(kCrashSignals[i], &g_crash_chain.Before[i], nullptr);
}
}  // namespace

void AddCrashHook(CrashHook hook) {
  for (int i = 0; i < g_crash_chain.Count; ++i)
    if (g_crash_chain.Hooks[i] == hook) return;
  if (g_crash_chain.Count == kMostCrashHooks) return;
  // Only an empty chain installs: a second install would save OnCrash itself as the earlier
  // action, and a crash would then raise into itself.
  if (g_crash_chain.Count == 0) InstallHandlers();
  g_crash_chain.Hooks[g_crash_chain.Count++] = hook;
}

void RemoveCrashHook(CrashHook hook) {
  for (int i = 0; i < g_crash_chain.Count; ++i) {
    if (g_crash_chain.Hooks[i] != hook) continue;
    for (int j = i + 1; j < g_crash_chain.Count; ++j)
      g_crash_chain.Hooks[j - 1] = g_crash_chain.Hooks[j];
    if (--g_crash_chain.Count == 0) RemoveHandlers();
    return;
  }
}

void ResetCrashChain() {
  // Must come before the assignment, which wipes the saved actions.
  if (g_crash_chain.Count > 0) RemoveHandlers();
  g_crash_chain = CrashChain();
}
