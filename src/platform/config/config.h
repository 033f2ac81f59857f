// The machine's set-up: which host folder a drive letter means, the DOS
// version to report, whether a local screen is shown, what each COM port
// leads to. Read from the environment (the README lists every setting).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/uart/uart_kind.h"

enum class ScreenSetting { Auto, Terminal, None };

struct ComPortSetting {
  UartKind Uart = UartKind::Uart16550A;
  std::string Line;  // where the port leads; empty: nothing attached
};

struct PlatformConfig {
  std::array<std::string, 26> DriveFolders;  // index 0 = A:; empty: not mapped
  uint8_t DosMajor = 5;
  uint8_t DosMinor = 0;
  ScreenSetting Screen = ScreenSetting::Auto;
  std::array<ComPortSetting, 4> ComPorts;  // COM1-COM4
  // How long a file lock another process holds is waited for, in seconds.
  uint16_t LockSeconds = 30;
};

// The settings in force (the defaults until loaded).
PlatformConfig& Config();

// Reads ZORBELIX_* variables; returns an empty text, or a message naming the
// first setting that could not be understood (that setting keeps its default).
std::string LoadConfigFromEnvironment();

// Back to the defaults; for tests.
void ResetConfig();
