#include "core/seconds.h"

#include "platform/dos/dos.h"

int32_t ClockSeconds() {
  uint8_t h, m, s, hund;
  DosGetTime(h, m, s, hund);
  return static_cast<int32_t>(h) * 3600 + static_cast<int32_t>(m) * 60 + s;
}

int32_t ElapsedSeconds(int32_t start) {
  int32_t elapsed = ClockSeconds() - start;
  if (elapsed < 0) elapsed += SecondsPerDay;
  return elapsed;
}
