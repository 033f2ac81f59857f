// The runtime's tests that halt, idle or read the clock: each starts from an
// empty exit chain and no events, with Halt throwing, and leaves the host's
// clock in force.
#pragma once

#include <gtest/gtest.h>

#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetExitChain();
    ResetEvents();
    SetHaltMode(HaltMode::Throw);
  }
  void TearDown() override {
    ResetExitChain();
    ResetEvents();
    ClockUseHost();
  }
};
