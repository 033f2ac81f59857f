#include "platform/dos/dos_faults.h"

namespace {
DosFaultHook g_hook = nullptr;
}  // namespace

void SetDosFaultHook(DosFaultHook hook) { g_hook = hook; }

int DosInjectedFault(DosSyscall call) { return g_hook != nullptr ? g_hook(call) : 0; }
