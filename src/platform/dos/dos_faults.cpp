#include "platform/dos/dos_faults.h"

namespace {
DosFaultHook g_fault_hook = nullptr;
}  // namespace

void SetDosFaultHook(DosFaultHook hook) { g_fault_hook = hook; }

void ResetDosFaults() { g_fault_hook = nullptr; }

int DosInjectedFault(DosSyscall call) { return g_fault_hook != nullptr ? g_fault_hook(call) : 0; }
