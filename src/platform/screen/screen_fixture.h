// The screen from power-on for each test, and DOS output as the door writes.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/screen/screen.h"
#include "screen_rows.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetScreen(); }
  void TearDown() override { ResetScreen(); }
};

// Writes through the DOS output path, as the door does.
inline void Dos(std::string_view text) {
  for (char c : text) ScreenDosOutput(static_cast<uint8_t>(c));
}
