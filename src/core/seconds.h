// The door's clock: whole seconds of the day, which every timer of the door
// reads.
#pragma once

#include <cstdint>

// Whole seconds since midnight from the DOS clock; hundredths dropped.
int32_t ClockSeconds();
