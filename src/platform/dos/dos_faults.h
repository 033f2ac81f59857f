// A seam for fault injection in the file services: each host read, write,
// sync, close and rename asks the hook first, and fails with the errno it returns
// instead of running. Tests use it to fail (or end the process at) the Nth
// call of an update; nothing else sets it. The sync of the folder that ends
// a rename is the rename's: a fault there would report a rename that has
// happened as one that has not.
#pragma once

enum class DosSyscall { Read, Write, Sync, Close, Rename };

using DosFaultHook = int (*)(DosSyscall call);
// nullptr takes the hook away; ResetDos does too.
void SetDosFaultHook(DosFaultHook hook);
// 0, or the errno the hook wants the call to fail with.
int DosInjectedFault(DosSyscall call);
// No hook; part of ResetDos.
void ResetDosFaults();
