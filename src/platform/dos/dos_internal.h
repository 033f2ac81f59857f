// What the DOS module's files share among themselves.
#pragma once

// Closes every handle without reporting; part of ResetDos.
void CloseAllDosHandles();
