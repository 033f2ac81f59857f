// The exit code of a body that may end through Halt, for tests that run
// with HaltMode::Throw.
#pragma once

#include "platform/runtime/halt.h"

// Runs `body` with Halt throwing; the code it halted with, or -1 when it
// returned.
template <typename F>
int ExitCodeOf(F body) {
  try {
    body();
  } catch (const HaltException& e) {
    return e.Code;
  }
  return -1;
}
