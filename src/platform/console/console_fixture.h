// The console from power-on for each test, and small helpers to drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "screen_rows.h"
#include "scoped_env.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(); }
  void TearDown() override { ResetConsole(); }
};

// Writes through the DOS output path, as the door does.
inline void Dos(std::string_view text) {
  for (char c : text) ConsoleDosOutput(static_cast<uint8_t>(c));
}
