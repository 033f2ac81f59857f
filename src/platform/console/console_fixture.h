// The console from power-on for each test, and small helpers to drive it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console/console.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(); }
  void TearDown() override { ResetConsole(); }
};

// Writes through the DOS output path, as the door does.
inline void Dos(std::string_view text) {
  for (char c : text) ConsoleDosOutput(static_cast<uint8_t>(c));
}

// Row 1-25 of the screen without its trailing blanks.
inline std::string Trimmed(int row) {
  std::string text = ScreenRowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
