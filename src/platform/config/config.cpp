#include "platform/config/config.h"

#include <cstdlib>
#include <string_view>

namespace {
PlatformConfig g_config;

const char* Env(const std::string& name) { return std::getenv(name.c_str()); }
}  // namespace

PlatformConfig& Config() { return g_config; }

void ResetConfig() { g_config = PlatformConfig{}; }

std::string LoadConfigFromEnvironment() {
  std::string problem;
  auto complain = [&](const std::string& name, const char* value) {
    if (problem.empty())
      problem = "Setting " + name + "=" + value + " is not understood; using the default.";
  };
  for (int d = 0; d < 26; ++d) {
    std::string name = std::string("ZORBELIX_DRIVE_") + static_cast<char>('A' + d);
    if (const char* v = Env(name)) g_config.DriveFolders[d] = v;
  }
  if (const char* v = Env("ZORBELIX_DOS_VERSION")) {
    std::string_view s(v);
    std::size_t dot = s.find('.');
    std::string major(s.substr(0, dot));
    std::string minor(dot == std::string_view::npos ? "0" : s.substr(dot + 1));
    char* end1 = nullptr;
    char* end2 = nullptr;
    long ma = std::strtol(major.c_str(), &end1, 10);
    long mi = std::strtol(minor.c_str(), &end2, 10);
    if (!major.empty() && *end1 == 0 && !minor.empty() && *end2 == 0 && ma >= 1 && ma <= 255 &&
        mi >= 0 && mi <= 99) {
      g_config.DosMajor = static_cast<uint8_t>(ma);
      g_config.DosMinor = static_cast<uint8_t>(mi);
    } else {
      complain("ZORBELIX_DOS_VERSION", v);
    }
  }
  if (const char* v = Env("ZORBELIX_SCREEN")) {
    std::string_view s(v);
    if (s == "auto")
      g_config.Screen = ScreenSetting::Auto;
    else if (s == "terminal")
      g_config.Screen = ScreenSetting::Terminal;
    else if (s == "none")
      g_config.Screen = ScreenSetting::None;
    else
      complain("ZORBELIX_SCREEN", v);
  }
  if (const char* v = Env("ZORBELIX_LOCK_SECONDS")) {
    char* end = nullptr;
    long seconds = std::strtol(v, &end, 10);
    if (*v != 0 && *end == 0 && seconds >= 0 && seconds <= 3600)
      g_config.LockSeconds = static_cast<uint16_t>(seconds);
    else
      complain("ZORBELIX_LOCK_SECONDS", v);
  }
  for (int p = 0; p < 4; ++p) {
    std::string base = "ZORBELIX_COM" + std::to_string(p + 1);
    if (const char* v = Env(base)) g_config.ComPorts[p].Line = v;
    if (const char* v = Env(base + "_UART")) {
      if (!ParseUartKind(v, g_config.ComPorts[p].Uart)) complain(base + "_UART", v);
    }
  }
  return problem;
}
