// The machine's set-up: which host folder a drive letter means, the DOS
// version to report, whether a local screen is shown, what each COM port
// leads to. Read from the environment (the README lists every setting).
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum class ScreenSetting { Auto, Terminal, Plain, None };
enum class UartModel { Uart8250, Uart16450, Uart16550, Uart16550A };

struct ComPortSetting {
  UartModel Uart = UartModel::Uart16550A;
  std::string Line;  // where the port leads; empty: nothing attached
};

struct PlatformConfig {
  std::array<std::string, 26> DriveFolders;  // index 0 = A:; empty: not mapped
  uint8_t DosMajor = 5;
  uint8_t DosMinor = 0;
  ScreenSetting Screen = ScreenSetting::Auto;
  std::array<ComPortSetting, 4> ComPorts;  // COM1-COM4
};

// The settings in force (the defaults until loaded).
PlatformConfig& Config();

// Reads ZORBELIX_* variables; returns an empty text, or a message naming the
// first setting that could not be understood (that setting keeps its default).
std::string LoadConfigFromEnvironment();

// Back to the defaults; for tests.
void ResetConfig();
