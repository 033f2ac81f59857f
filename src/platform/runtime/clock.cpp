#include "platform/runtime/clock.h"

#include <unistd.h>

#include <chrono>
#include <ctime>

#include "platform/runtime/events.h"

namespace {
constexpr int64_t kNsPerMs = 1000000;
bool g_virtual = false;
int64_t g_virtual_ns = 0;  // nanoseconds since 1970-01-01 00:00 of the virtual local time

int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097LL + static_cast<int64_t>(doe) - 719468;
}

DosDateTime FromVirtual(int64_t ms) {
  int64_t days = ms / 86400000;
  int64_t rest = ms % 86400000;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
  DosDateTime t;
  t.Year = static_cast<uint16_t>(y);
  t.Month = static_cast<uint8_t>(m);
  t.Day = static_cast<uint8_t>(d);
  t.DayOfWeek = static_cast<uint8_t>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  t.Hour = static_cast<uint8_t>(rest / 3600000);
  t.Minute = static_cast<uint8_t>(rest / 60000 % 60);
  t.Second = static_cast<uint8_t>(rest / 1000 % 60);
  t.Hundredths = static_cast<uint8_t>(rest / 10 % 100);
  return t;
}

// Where in the host's second this node's seconds begin. A waiting door wakes
// when its second changes; nodes that all counted the host's seconds would
// all wake in the same few milliseconds, and every time-out that ends on a
// second would end there too. Each node's clock runs this much behind the
// host's (less than a second), so its seconds, and every time-out counted
// in them, keep their length. Chosen once per process, from its number and
// the moment it first read the clock; -1 until then.
int64_t g_phase_ms = -1;

int64_t Phase() {
  if (g_phase_ms < 0) {
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // splitmix64 of the two: nodes started together get phases far apart.
    uint64_t z = static_cast<uint64_t>(now) ^ (static_cast<uint64_t>(getpid()) << 32);
    z += 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    g_phase_ms = static_cast<int64_t>(z % 1000);
  }
  return g_phase_ms;
}

// The local time of the last second read: the door reads the clock many
// times in a second, and the time zone's rules give the same within one.
std::time_t g_local_second = -1;
std::tm g_local_time{};

DosDateTime HostNow() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() -
            Phase();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  if (secs != g_local_second) {
    localtime_r(&secs, &g_local_time);
    g_local_second = secs;
  }
  const std::tm& local = g_local_time;
  DosDateTime t;
  t.Year = static_cast<uint16_t>(local.tm_year + 1900);
  t.Month = static_cast<uint8_t>(local.tm_mon + 1);
  t.Day = static_cast<uint8_t>(local.tm_mday);
  t.DayOfWeek = static_cast<uint8_t>(local.tm_wday);
  t.Hour = static_cast<uint8_t>(local.tm_hour);
  t.Minute = static_cast<uint8_t>(local.tm_min);
  t.Second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  t.Hundredths = static_cast<uint8_t>(ms % 1000 / 10);
  return t;
}
}  // namespace

DosDateTime ClockNow() {
  SafePoint();
  DosDateTime t = g_virtual ? FromVirtual(g_virtual_ns / kNsPerMs) : HostNow();
  // An idle wait happens after the reading, so input that arrives in it is
  // seen by the next key test before a later clock reading can time it out.
  NoteIdleProbe();
  return t;
}

int32_t ClockMillisecondsOfDay() {
  DosDateTime t = g_virtual ? FromVirtual(g_virtual_ns / kNsPerMs) : HostNow();
  return ((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Hundredths * 10;
}

int64_t ClockMonotonicMs() { return ClockMonotonicNs() / kNsPerMs; }

int64_t ClockMonotonicNs() {
  if (g_virtual) return g_virtual_ns;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t HostMonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ClockUseVirtual(const DosDateTime& start) {
  g_virtual = true;
  g_safe_point_gate.Passing = 0;
  int64_t ms = DaysFromCivil(start.Year, start.Month, start.Day) * 86400000 +
               ((start.Hour * 60LL + start.Minute) * 60 + start.Second) * 1000 +
               start.Hundredths * 10;
  g_virtual_ns = ms * kNsPerMs;
}

void ClockUseHost() { g_virtual = false; }
int ClockPhaseMs() { return static_cast<int>(Phase()); }
bool ClockIsVirtual() { return g_virtual; }

void ClockAdvanceMs(int64_t ms) { ClockAdvanceNs(ms * kNsPerMs); }

void ClockAdvanceNs(int64_t ns) {
  if (!g_virtual || ns <= 0) return;
  int64_t target = g_virtual_ns + ns;
  // Timers fire in order, each seeing the clock at its own time.
  for (;;) {
    int64_t due = NextVirtualTimer();
    if (due < 0 || due * kNsPerMs > target) break;
    if (due * kNsPerMs > g_virtual_ns) g_virtual_ns = due * kNsPerMs;
    RunDueVirtualTimers(g_virtual_ns / kNsPerMs);
  }
  g_virtual_ns = target;
}
