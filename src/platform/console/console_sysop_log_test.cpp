// The sysop's log on real files and real processes: whole lines from several
// nodes at once, and nothing in them that could forge a line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "platform/sysop/sysop_log.h"
#include "scratch_folder.h"

namespace {

class SysopLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("zorbelix-log");
    ResetConfig();
    Config().Screen = ScreenSetting::None;
    ResetEvents();
    ResetConsole();
  }
  void TearDown() override {
    ResetConsole();
    scratch_.Leave();
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  ScratchFolder scratch_;
};

TEST_F(SysopLogTest, NodesSharingTheFileInterleaveWholeLines) {
  constexpr int kNodes = 4, kLines = 300;
  std::vector<pid_t> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.push_back(StartChild([node] {
      if (!OpenSysopLog(SysopLogTarget::File, "shared.log").empty()) return 1;
      SetSysopLogNode(node);
      for (int i = 0; i < kLines; ++i)
        SysopLog("event " + std::to_string(i) + " of a line long enough to be written in parts " +
                 std::string(200, 'x'));
      return 0;
    }));
  }
  for (pid_t pid : nodes) EXPECT_EQ(WaitForChild(pid), 0);
  std::vector<std::string> lines = Lines(ReadBytes("shared.log"));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kNodes * kLines));
  const std::regex whole(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d zorbelix\\[\\d+\\] node [1-4]: event \\d+ of a "
      "line long enough to be written in parts x{200}");
  std::vector<int> per_node(kNodes + 1, 0);
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    ++per_node[line[line.find(" node ") + 6] - '0'];
  }
  for (int node = 1; node <= kNodes; ++node) EXPECT_EQ(per_node[node], kLines) << node;
}

TEST_F(SysopLogTest, WhatALineHoldsIsShownAndNothingMore) {
  ASSERT_EQ(OpenSysopLog(SysopLogTarget::File, "door.log"), "");
  SysopLog("caller: J\x81rgen\x1b[2J\r\nend: forged");
  SysopLog(std::string("a zero \0 inside", 15));
  SetSysopLogNode(12);
  SysopLog("with a node");
  ResetSysopLog();
  SysopLog("after the log is closed");
  std::vector<std::string> lines = Lines(ReadBytes("door.log"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("]: caller: J\u00fcrgen?[2J??end: forged")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with("]: a zero ? inside")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("] node 12: with a node")) << lines[2];
}

TEST_F(SysopLogTest, AFileThatCannotBeOpenedSaysWhy) {
  EXPECT_EQ(OpenSysopLog(SysopLogTarget::File, "no/such/folder/door.log"),
            "No such file or directory");
  EXPECT_EQ(SysopLogIn(), SysopLogTarget::None);
  EXPECT_EQ(SysopLogDescriptor(), -1);
}

// A FIFO without a reader held the door in open() before anything else; one
// with a reader would hold every line. A device may be the log.
TEST_F(SysopLogTest, AFifoIsNoLogButADeviceMayBe) {
  ASSERT_EQ(mkfifo("log.fifo", 0666), 0);
  struct Case {
    const char* Row;
    const char* Path;
    const char* Why;
  };
  const Case cases[] = {
      {"FIFO", "log.fifo", "it is a FIFO, not a file or a character device"},
      {"device", "/dev/null", ""},
  };
  for (const Case& c : cases) {
    // In a child: an open that waits ends there, not here.
    int code =
        RunInChild([&] { return OpenSysopLog(SysopLogTarget::File, c.Path) == c.Why ? 0 : 1; });
    EXPECT_EQ(code, 0) << c.Row;
  }
}

// /dev/full as the log: the lines are lost, and the sysop is told so once,
// on standard error.
TEST_F(SysopLogTest, ALogThatCannotBeWrittenIsSaidOnce) {
  ChildOutput out = RunCapturingOutput([] {
    if (!OpenSysopLog(SysopLogTarget::File, "/dev/full").empty()) return;
    SysopLog("start: zorbelix");
    SysopLog("caller: JOHN DOE");
    SysopLog("end: the door ended; exit code 0");
  });
  ASSERT_FALSE(out.TimedOut);
  EXPECT_EQ(out.Text,
            "The log /dev/full cannot be written: No space left on device; its lines are lost "
            "while that lasts.\n");
}

TEST_F(SysopLogTest, StandardErrorTakesTheLinesAsTheSysopsMessages) {
  ChildOutput out = RunCapturingOutput([] {
    SetHaltMode(HaltMode::Exit);
    ConsoleStart();
    OpenSysopLog(SysopLogTarget::StandardError, "");
    SetSysopLogNode(2);
    SysopLog("start: \x1b]0;title\x07");
    ConsoleReportLine("Quibblemore data file not found!");
    Halt(1);
  });
  ASSERT_FALSE(out.TimedOut);
  EXPECT_EQ(out.ExitCode(), 1);
  const std::regex expected(
      "zorbelix\\[\\d+\\] node 2: start: \\?\\]0;title\\?\n"
      "zorbelix\\[\\d+\\] node 2: Quibblemore data file not found!\n");
  EXPECT_TRUE(std::regex_match(out.Text, expected)) << out.Text;
}

}  // namespace
