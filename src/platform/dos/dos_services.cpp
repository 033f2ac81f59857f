// The DOS calls that are not about files: version, date and time, the
// standard-output character with its Ctrl-C check, and the reset.
#include <unistd.h>

#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/path.h"

namespace {
constexpr uint8_t kCtrlC = 3;
void (*g_ctrl_c_handler)() = nullptr;
}  // namespace

DosVersionInfo DosVersion() { return DosVersionInfo{Config().DosMajor, Config().DosMinor}; }

void DosGetDate(uint16_t& year, uint8_t& month, uint8_t& day, uint8_t& day_of_week) {
  DosDateTime now = ClockNow();
  year = now.Year;
  month = now.Month;
  day = now.Day;
  day_of_week = now.DayOfWeek;
}

void DosGetTime(uint8_t& hour, uint8_t& minute, uint8_t& second, uint8_t& hundredths) {
  DosDateTime now = ClockNow();
  hour = now.Hour;
  minute = now.Minute;
  second = now.Second;
  hundredths = now.Hundredths;
}

void DosWriteChar(uint8_t c) {
  // Only keys the console has already decoded are looked at, so a write
  // costs no system call. Without a handler the key stays for the program.
  uint8_t key = 0;
  if (g_ctrl_c_handler != nullptr && PeekKey(key) && key == kCtrlC) {
    ReadKey();
    g_ctrl_c_handler();
  }
  ConsoleDosOutput(c);
}

void DosSetCtrlCHandler(void (*handler)()) { g_ctrl_c_handler = handler; }

std::string DosHostPath(std::string_view name) {
  ResolvedName resolved;
  ResolveDosName(name, resolved, Resolution::BestEffort);
  return resolved.HostPath;
}

std::string DosProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string program(path, static_cast<std::size_t>(n));
  return program.substr(0, program.rfind('/') + 1);
}

std::string DosNameAdvice(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return {};
  char letter = static_cast<char>(UpCase(static_cast<uint8_t>(name[0])));
  if (letter < 'A' || letter > 'Z' || !Config().DriveFolders[letter - 'A'].empty()) return {};
  return std::string("drive ") + letter + ": is not mapped: set ZORBELIX_DRIVE_" + letter;
}

void ResetDos() {
  CloseAllDosHandles();
  ForgetFoundFolders();
  g_ctrl_c_handler = nullptr;
  ResetDosFaults();
}
