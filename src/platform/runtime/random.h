// The random generator: seeded from the clock at start-up, uniform picks.
#pragma once

#include <cstdint>

// Seeds from the clock (the time of day and the host's monotonic clock).
void Randomize();
// Seeds with a fixed value, for tests.
void RandomSeed(uint64_t seed);
// A uniform whole number 0 .. n-1; 0 when n is 0.
uint32_t RandomBelow(uint32_t n);
