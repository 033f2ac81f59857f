// The machine's set-up: which host folder a drive letter means, the DOS
// version to report, whether a local screen is shown, what each COM port
// leads to. Its rows in the table of settings (settings.h) fill it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/uart/uart_kind.h"

enum class ScreenSetting { Auto, Terminal, Plain, None };

struct ComPortSetting {
  UartKind Uart = UartKind::Uart16550A;
  std::string Line;  // where the port leads; empty: nothing attached
};

// The caller's line a BBS hands over (on the door's command line or in its
// drop file), in the form of a port's line, for the port the drop file names
// when that port has no line of its own; `Origin` says where it came from.
struct HandOverSetting {
  std::string Line;  // empty: none
  std::string Origin;
};

struct PlatformConfig {
  std::array<std::string, 26> DriveFolders;  // index 0 = A:; empty: not mapped
  uint8_t DosMajor = 5;
  uint8_t DosMinor = 0;
  ScreenSetting Screen = ScreenSetting::Auto;
  std::array<ComPortSetting, 4> ComPorts;  // COM1-COM4
  // How long a file lock another process holds is waited for, in seconds.
  uint16_t LockSeconds = 30;
  HandOverSetting HandOver;
  // Where each node offers its screen to the sysop's watchers; empty: the
  // first of /run/quibblemore and $XDG_RUNTIME_DIR/quibblemore that can be
  // used. A group named lets its members watch as well.
  std::string RunFolder;
  std::string RunGroup;
};

// The settings in force (the defaults until loaded).
PlatformConfig& Config();

// The platform's rows of the table of settings.
void RegisterPlatformSettings();

// A setting of the door's own, as the environment gives it; nothing when it
// is not set.
std::optional<std::string> EnvironmentSetting(const std::string& name);

// Back to the defaults; for tests.
void ResetConfig();
