// The time of day and the date, from the host's local time or, in tests, from
// a virtual clock that only moves when told to or when the door idles.
#pragma once

#include <cstdint>

struct DosDateTime {
  uint16_t Year = 1980;
  uint8_t Month = 1, Day = 1, DayOfWeek = 2;  // 0 = Sunday
  uint8_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

// Reading the clock is a safe point and, when nothing else happens, a sign
// that the door is idling (see events.h).
DosDateTime ClockNow();
int32_t ClockMillisecondsOfDay();

// Milliseconds on a clock that never goes back (virtual in tests).
int64_t ClockMonotonicMs();
// The same clock in nanoseconds, for devices that keep finer time (a
// character at 115200 bit/s takes 87 microseconds).
int64_t ClockMonotonicNs();
// Milliseconds of the host's own steady time, whatever clock the door sees:
// for what is a matter of real time (the pause that makes a lone ESC the
// Escape key, how long output has waited to be drawn, a line's drain).
int64_t HostMonotonicMs();

void ClockUseVirtual(const DosDateTime& start);
void ClockUseHost();
// How far behind the host's time of day this node's clock runs, 0-999 ms:
// each node its own, so that waiting nodes do not all wake together.
int ClockPhaseMs();
bool ClockIsVirtual();
// Moves the virtual clock on; fires virtual timers that fall due (events.h).
void ClockAdvanceMs(int64_t ms);
void ClockAdvanceNs(int64_t ns);
