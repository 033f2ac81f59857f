// The console from power-on for each test, and small helpers to drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};
