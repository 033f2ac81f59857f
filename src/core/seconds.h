// The door's clock: whole seconds of the day, which every timer of the door
// reads.
#pragma once

#include <cstdint>

constexpr int32_t SecondsPerDay = 86400;

// Whole seconds since midnight from the DOS clock; hundredths dropped.
int32_t ClockSeconds();
// Seconds since `start` (a ClockSeconds reading) on the same clock, taken
// modulo one day: a timer that spans midnight counts on instead of going
// negative. Every timer of the door measures through this.
int32_t ElapsedSeconds(int32_t start);
