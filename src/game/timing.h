// Play time: the whole-second clock, the minutes left and the limit file.
#pragma once

#include <cstdint>

// Whole seconds since midnight from the DOS clock; hundredths dropped.
int32_t ClockSeconds();
int16_t MinutesLeft();
void ShowPlayTime();
void ReadTimeLimits();
