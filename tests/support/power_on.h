// Every module of the door and its platform at power-on, as each test and
// benchmark starts: headless console, Halt throwing, the virtual clock at
// noon, the emulated PC with nothing on its ports, a fixed random seed.
#pragma once

#include "platform/runtime/clock.h"

namespace fixture {

// 2026-12-22 12:00:00.50, a Tuesday.
DosDateTime Noon();

// The table of settings at a reset: registered anew, or kept as the first
// reset registered it, for a fuzz run whose inputs add no rows and would
// otherwise spend most of each reset building the same table.
enum class SettingsTable { Registered, Kept };
void PowerOnReset(SettingsTable table = SettingsTable::Registered);
// Lets go of what outlives a test: handles, timers, attached lines; the host
// clock again.
void PowerOff();

}  // namespace fixture
