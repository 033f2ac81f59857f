#include "platform/runtime/random.h"

#include <chrono>

#include "platform/runtime/clock.h"

namespace {
uint64_t g_generator = 0x853c49e6748fea9bULL;

uint64_t Next() {
  // splitmix64: small, fast and well distributed for game picks.
  uint64_t z = (g_generator += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
}  // namespace

void RandomSeed(uint64_t seed) { g_generator = seed; }

void Randomize() {
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  RandomSeed(static_cast<uint64_t>(now) ^ (static_cast<uint64_t>(ClockMillisecondsOfDay()) << 20));
}

uint32_t RandomBelow(uint32_t n) {
  if (n == 0) return 0;
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t r;
  do {
    r = Next();
  } while (r >= limit);
  return static_cast<uint32_t>(r % n);
}
