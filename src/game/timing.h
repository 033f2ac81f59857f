// Play time: the whole-second clock, the minutes left and the limit file.
#pragma once

#include <cstdint>

int16_t MinutesLeft();
void ShowPlayTime();
void ReadTimeLimits();
