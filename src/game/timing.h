// Play time: the whole-second clock, the minutes left and the limit file.
#pragma once

#include <cstdint>

// The play time kept back: the game ends once no more than this is left.
constexpr int16_t ReservedMinutes = 2;

int16_t MinutesLeft();
void ShowPlayTime();
void ReadTimeLimits();
