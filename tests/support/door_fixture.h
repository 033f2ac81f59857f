// The door on the platform's fakes: headless console, scripted keys, virtual
// clock, a temporary folder as the current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/door_state.h"
#include "core/file_names.h"
#include "exit_code.h"
#include "file_bytes.h"
#include "game/questionfile.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/runtime/clock.h"
#include "power_on.h"
#include "scratch_folder.h"
#include "screen_rows.h"

namespace fixture {

// The header of every screen, with the default BBS name.
inline constexpr const char* DefaultHeader = ">>>>>> QUIBBLEMORE FOR TORVANEX BBS <<<<<<";

// One question record as the question tool writes it.
inline QuestionRecord MakeQuestion(const std::string& line1, const std::string& line2,
                                   std::initializer_list<std::string> answers, char right) {
  QuestionRecord r{};
  auto put = [](uint8_t* field, std::size_t capacity, const std::string& text) {
    std::size_t n = std::min(text.size(), capacity);
    field[0] = static_cast<uint8_t>(n);
    std::memcpy(field + 1, text.data(), n);
  };
  put(r.QuestionLines[0], 60, line1);
  put(r.QuestionLines[1], 60, line2);
  int i = 0;
  for (const std::string& a : answers) put(r.Answers[i++], 30, a);
  r.RightAnswer = static_cast<uint8_t>(right);
  return r;
}

using ::ReadBytes;
using ::WriteBytes;

inline void WriteQuestions(const std::vector<QuestionRecord>& records,
                           const std::string& path = "ZORBELIX.DAT") {
  std::string bytes;
  for (const QuestionRecord& r : records) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  WriteBytes(path, bytes);
}

// A drop file of 20 lines from the given ones, the rest empty.
inline std::string DropFile(std::initializer_list<std::pair<int, std::string>> lines) {
  std::vector<std::string> all(20);
  for (auto& [n, text] : lines) all[n - 1] = text;
  std::string out;
  for (auto& l : all) out += l + "\r\n";
  return out;
}

}  // namespace fixture

// Resets every module to power-on state and works in a fresh temporary folder.
class DoorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("zorbelix-test");
    fixture::PowerOnReset();
  }

  void TearDown() override {
    fixture::PowerOff();
    scratch_.Leave();
  }

  ScratchFolder scratch_;
};
