// The console from power-on for each test, and small helpers to drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "scoped_env.h"
#include "screen_rows.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsole(); }
  void TearDown() override { ResetConsole(); }
};

// Writes through the DOS output path, as the door does.
inline void Dos(std::string_view text) {
  for (char c : text) ConsoleDosOutput(static_cast<uint8_t>(c));
}

// The console and what it stands on at power-on on the host's clock, in a
// process that will start a real renderer, with this locale.
inline void ConsolePowerOn(const char* locale) {
  setenv("LC_ALL", locale, 1);
  ResetEvents();
  ResetExitChain();
  ResetConfig();
  ClockUseHost();
  ResetConsole();
}
