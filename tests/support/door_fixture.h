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

#include "app/door_state.h"
#include "app/program.h"
#include "exit_code.h"
#include "file_bytes.h"
#include "game/questionfile.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/board.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/random.h"
#include "platform/textfile/textfile.h"
#include "scratch_folder.h"
#include "serial/serial.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"

namespace fixture {

inline DosDateTime Noon() {
  DosDateTime t;
  t.Year = 2026;
  t.Month = 12;
  t.Day = 22;
  t.Hour = 12;
  t.Minute = 0;
  t.Second = 0;
  t.Hundredths = 50;
  return t;
}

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

// Rows 1..25 of the screen, trailing blanks removed.
inline std::string Row(int row) {
  std::string r = ScreenRowText(row);
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

inline std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  for (int r = 1; r <= ScreenRows; ++r) rows.push_back(Row(r));
  return rows;
}

// Every module at power-on: headless console, Halt throwing, virtual clock
// at noon, the emulated PC with nothing on its ports, a fixed random seed.
inline void ResetEveryModule() {
  ResetConfig();
  Config().Screen = ScreenSetting::None;
  ResetEvents();
  ResetExitChain();
  SetHaltMode(HaltMode::Throw);
  ResetConsole();
  ResetDos();
  ResetTextFiles();
  ResetSharedFiles();
  ResetDoorState();
  ResetTopTen();
  ClockUseVirtual(Noon());
  ResetBoard();
  SerialDriverInit();
  RandomSeed(1);
}

// Lets go of what outlives a test: handles, timers, attached lines.
inline void ReleaseEveryModule() {
  ResetBoard();
  ResetDos();
  ResetEvents();
  ClockUseHost();
}

}  // namespace fixture

// Resets every module to power-on state and works in a fresh temporary folder.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("zorbelix-test");
    fixture::ResetEveryModule();
  }

  void TearDown() override {
    fixture::ReleaseEveryModule();
    scratch_.Leave();
  }

  // Runs the whole door with these parameters; returns the exit code.
  int RunDoor(std::vector<std::string> parameters) {
    std::vector<std::string> args = {"zorbelix"};
    args.insert(args.end(), parameters.begin(), parameters.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      DoorMain(static_cast<int>(args.size()), argv.data());
    } catch (const HaltException& e) {
      return e.Code;
    }
    return -1;
  }

  ScratchFolder scratch_;
};
