/*
 * Tests how the COM port settings become lines attached to the board's UARTs, and how a start that
 * cannot get its line ends. Most tests fill Config(), run StartComLines or RequireComLine through
 * ExitCode, then compare the halt code, the text on the screen and the lines attached. Sockets,
 * pipes and pseudo-terminals stand for the caller. Config, events, console, clock, board and lines
 * are shared by the whole process, so the fixture resets them around each test.
 */
#include "platform/pc/com_lines.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/host_ends_fixture.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_stack.h"
#include "platform/pc/machine.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"

namespace {

class ComLinesTest : public ::testing::Test {
 protected:
  // ResetEvents drops the hooks, and ResetBoard, which comes after it, builds a new board and adds
  // the board's hooks again. HaltMode::Throw turns a halt into a HaltException, which ExitCode can
  // catch.
  void SetUp() override {
    ResetConfig();
    Config().Screen = ScreenSetting::None;
    ResetEvents();
    ResetExitChain();
    SetHaltMode(HaltMode::Throw);
    ResetConsole();
    ClockUseHost();
    ResetBoard();
    ResetComLines();
  }
  // The lines go first, while the board they are attached to still stands. The clock goes back to
  // the host's because some tests switch to the virtual one.
  void TearDown() override {
    ResetComLines();
    ResetBoard();
    ResetEvents();
    ClockUseHost();
  }
  // Gives the code the door ended with, or -1 when `body` returned normally, so -1 is the success
  // value in these tests.
  template <typename F>
  int ExitCode(F body) {
    try {
      body();
    } catch (const HaltException& e) {
      return e.Code;
    }
    return -1;
  }
  static std::string Row(int row) {
    std::string r = ScreenRowText(row);
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
  }
  // The screen's text line by line, a line that wrapped past column 80 as one.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::string line;
    for (int row = 1; row <= ScreenRows; ++row) {
      std::string raw = ScreenRowText(row);
      line += raw;
      // Text in the last column means the message runs on into the next row. The UnknownKind
      // message has 91 characters: row 1 ends in the "d" of "fd:" and row 2 holds the other 11. A
      // message with a blank in column 80 would come out as two lines, so new table rows must
      // avoid that.
      if (raw.back() != ' ') continue;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
      line.clear();
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  static bool NothingAttached() {
    for (int com = 1; com <= ComPortCount; ++com)
      if (AttachedLine(com)) return false;
    return true;
  }
};

// `com` counts from 1 as in COM1, so the setting sits at index com - 1.
struct RefusedCase {
  const char* name;
  int com;
  const char* value;
  const char* line;  // the one line on the screen
};
// GoogleTest finds this by its name and shows the case's name in reports instead of the struct's
// raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedSettingTest : public ComLinesTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSettingTest, EndsWithOneAndALineNamingIt) {
  const RefusedCase& c = GetParam();
  Config().ComPorts[0].Line = "stdio";  // a good one beside it is not opened either
  // For a COM1 case this replaces the stdio set above. For StdioTwice that stdio is what COM2
  // collides with.
  Config().ComPorts[c.com - 1].Line = c.value;
  if (c.com == 1) Config().ComPorts[0].Line = c.value;
  EXPECT_EQ(ExitCode(StartComLines), 1);
  EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
  EXPECT_TRUE(NothingAttached()) << "and no port has a line";
}

// The last argument names each test after its row, so the names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedSettingTest,
    ::testing::Values(
        RefusedCase{"BadPort", 2, "listen:99999",
                    "ZORBELIX_COM2=listen:99999: the port must be a number from 0 to 65535"},
        RefusedCase{"UnknownKind", 3, "tcp:23",
                    "ZORBELIX_COM3=tcp:23: unknown kind \"tcp:23\" (use /dev/..., listen:, "
                    "connect:, fd: or stdio)"},
        RefusedCase{"UnknownOption", 4, "stdio,baud=9600",
                    "ZORBELIX_COM4=stdio,baud=9600: unknown option \"baud\" (use telnet=, modem=, "
                    "pace=, charset= or wait=)"},
        RefusedCase{"MissingDevice", 1, "/dev/zorbelix-none",
                    "ZORBELIX_COM1=/dev/zorbelix-none: cannot open /dev/zorbelix-none: No such "
                    "file or directory"},
        RefusedCase{"StdioTwice", 2, "stdio", "ZORBELIX_COM2=stdio: COM1 uses it already"},
        RefusedCase{"DescriptorNotOpen", 1, "fd:999",
                    "ZORBELIX_COM1=fd:999: descriptor 999 is not open"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComLinesTest, AListenWithAWaitGivesUpAfterIt) {
  // On the virtual clock the wait can be checked to the millisecond: wait=3 must take exactly
  // 3000.
  ClockUseVirtual(DosDateTime{});
  Config().ComPorts[1].Line = "listen:127.0.0.1:0,wait=3";
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCode(StartComLines), 1);
  EXPECT_EQ(ClockMonotonicMs() - start, 3000);
  // Port 0 lets the system choose a free port, so the address expected in the second message is
  // taken from the first.
  std::string address = Row(1).substr(std::string("Waiting for a caller on ").size());
  EXPECT_TRUE(address.starts_with("127.0.0.1:")) << Row(1);
  EXPECT_EQ(Row(2), "No caller came to " + address + " within 3 seconds.");
  EXPECT_TRUE(NothingAttached());
}

TEST_F(ComLinesTest, CtrlCEndsTheWait) {
  ClockUseVirtual(DosDateTime{});
  Config().ComPorts[0].Line = "listen:127.0.0.1:0";
  // With no wait= the setting has no time limit of its own; the key due 5000 virtual milliseconds
  // on is what ends the wait.
  PushKeysAt(ClockMonotonicMs() + 5000, "\x03");
  EXPECT_EQ(ExitCode(StartComLines), 255);
}

TEST_F(ComLinesTest, ACallerEndsTheWaitAndTheDoorStartsOnACleanScreen) {
  Config().ComPorts[2].Line = "listen:127.0.0.1:0,telnet=off";
  // The caller, as a hook of the wait: it reads the port off the screen and
  // connects once; the wait loop then takes it.
  static int caller = -1;
  // The hook is a plain function without captures, so it shares this static with the test. It is
  // set again because a static keeps its value when the test is repeated in one process.
  caller = -1;
  AddBeforeWaitHook([] {
    // The hook can run before many waits, but only the first may connect.
    if (caller >= 0) return;
    std::string row = ScreenRowText(1);
    int port = std::stoi(row.substr(row.rfind(':') + 1));
    caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The system completes a loopback connect to a listening socket before accept is called, so
    // this does not block the loop that has yet to take the caller.
    connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
  });
  EXPECT_EQ(ExitCode(StartComLines), -1);
  ASSERT_GE(caller, 0);
  Line* line = AttachedLine(3);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Row(1), "") << "the waiting line is gone";
  EXPECT_TRUE(line->Signals().Carrier);
  close(caller);
}

TEST_F(ComLinesTest, APortWithoutASettingLeadsNowhere) {
  EXPECT_EQ(ExitCode([] { RequireComLine(2); }), 1);
  EXPECT_EQ(Row(1), "COM2 leads nowhere: set ZORBELIX_COM2 (see docs/serial.md)");
}

TEST_F(ComLinesTest, APortWithALineIsFine) {
  line_test::Ends pair = line_test::SocketPair();
  // "fd:0" only supplies a parsed setting; the descriptors used are the pair's.
  LineStack stack(*ParseLineSetting("fd:0").Setting, pair.Read, pair.Write, Ownership::Owned);
  AttachLine(4, &stack.Top());
  EXPECT_EQ(ExitCode([] { RequireComLine(4); }), -1);
  // The stack is local to the test, so the port must let go of it before it is destroyed.
  AttachLine(4, nullptr);
  pair.CloseFar();
}

TEST_F(ComLinesTest, ASocketOnStandardInputIsTheCallerWhenNoSettingNamesThePort) {
  line_test::Ends pair = line_test::SocketPair();
  // Standard input and output become the socket for the length of the call,
  // as inetd starts a program; nothing is checked until they are back.
  int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  // Output still buffered would otherwise be written to the socket once descriptor 1 is replaced.
  fflush(stdout);
  dup2(pair.Read, STDIN_FILENO);
  dup2(pair.Read, STDOUT_FILENO);
  int code = ExitCode([] { RequireComLine(1); });
  Line* line = AttachedLine(1);
  // Carrier is read before the reset; afterwards `line` is only compared with null.
  bool carrier = line && line->Signals().Carrier;
  ResetComLines();
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  pair.CloseFar();
  pair.CloseDoorEnd();
  EXPECT_EQ(code, -1);
  EXPECT_NE(line, nullptr);
  EXPECT_TRUE(carrier);
}

TEST_F(ComLinesTest, WhatABbsMayHaveLeftItsCallerOn) {
  line_test::Ends tcp = line_test::TcpPair();
  line_test::Ends local = line_test::SocketPair();
  line_test::Ends terminal = line_test::PseudoTerminal();
  line_test::Ends pipe = line_test::PipePair();
  int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  int file = open(".", O_RDONLY | O_CLOEXEC);
  // Closing a fresh duplicate gives a number known to be closed, as long as nothing is opened
  // before the check.
  int closed = dup(file);
  close(closed);
  const struct {
    const char* name;
    int fd;
    bool caller;
  } rows[] = {
      {"TcpSocket", tcp.Read, true},
      {"LocalSocket", local.Read, true},
      {"Terminal", terminal.Read, true},
      {"Pipe", pipe.Read, false},
      {"ListeningSocket", listening, false},
      {"Folder", file, false},
      {"Closed", closed, false},
      {"None", -1, false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsCallersDescriptor(row.fd), row.caller) << row.name;
  for (line_test::Ends* e : {&tcp, &local, &terminal, &pipe}) {
    e->CloseFar();
    e->CloseDoorEnd();
  }
  close(listening);
  close(file);
}

TEST_F(ComLinesTest, TheLineHandedOverGoesToThePortTheDropFileNames) {
  line_test::Ends pair = line_test::SocketPair();
  std::string fd = std::to_string(pair.Read);
  Config().HandOver = {"fd:" + fd, "--socket " + fd};
  Config().ComPorts[1].Line = "fd:" + std::to_string(pair.Write);  // COM2 has its own
  EXPECT_EQ(ExitCode(StartComLines), 1) << "the same descriptor twice";
  EXPECT_EQ(Row(1), "--socket " + fd + " (fd:" + fd + "): ZORBELIX_COM2 uses it already");
  ResetComLines();
  ConsoleClearWindow();

  Config().ComPorts[1].Line.clear();
  EXPECT_EQ(ExitCode(StartComLines), -1);
  EXPECT_TRUE(NothingAttached()) << "until the door opens a port";
  // The handed-over line stays unattached until a port is named, here COM3.
  EXPECT_EQ(ExitCode([] { RequireComLine(3); }), -1);
  ASSERT_NE(AttachedLine(3), nullptr);
  EXPECT_EQ(ComLineDescription(3),
            "--socket " + fd + " (fd:" + fd + "), a local socket, telnet off");
  EXPECT_EQ(ComLineDescription(1), "no line");
  EXPECT_FALSE(CallerHungUp());
  ResetComLines();
  pair.CloseFar();
  pair.CloseDoorEnd();
}

TEST_F(ComLinesTest, ALineHandedOverThatCannotBeOpenedIsNamedByWhereItCameFrom) {
  Config().HandOver = {"fd:999", "DOOR32.SYS line 2"};
  EXPECT_EQ(ExitCode(StartComLines), 1);
  EXPECT_EQ(Row(1), "DOOR32.SYS line 2 (fd:999): descriptor 999 is not open");
}

// inetd and a BBS's terminal give the caller standard error too; a BBS that
// keeps its log there does not.
TEST_F(ComLinesTest, StandardErrorIsKeptOffTheCallersLineOnly) {
  for (bool stderr_is_the_line : {true, false}) {
    SCOPED_TRACE(stderr_is_the_line ? "the caller's" : "the BBS's log");
    line_test::Ends caller = line_test::SocketPair();
    line_test::Ends log = line_test::PipePair();
    // A child process does this because it replaces all three standard descriptors. Its exit code
    // brings the result back: 1 for kept off, 2 for left alone.
    int code = RunInChild([&] {
      dup2(caller.Read, STDIN_FILENO);
      dup2(caller.Read, STDOUT_FILENO);
      dup2(stderr_is_the_line ? caller.Read : log.Write, STDERR_FILENO);
      bool kept_off = KeepReportsOffTheCallersLine();
      (void)!write(STDERR_FILENO, "for the sysop\n", 14);
      return kept_off ? 1 : 2;
    });
    EXPECT_EQ(code, stderr_is_the_line ? 1 : 2);
    close(caller.Read);
    // With the child gone and this write end closed, reading an empty log pipe meets end of file
    // instead of waiting.
    close(log.Write);
    line_test::SetNonBlocking(caller.FarRead);
    EXPECT_EQ(line_test::ReadAvailable(caller.FarRead), "") << "nothing reached the caller";
    EXPECT_EQ(line_test::ReadAvailable(log.FarRead), stderr_is_the_line ? "" : "for the sysop\n");
    close(caller.FarRead);
    close(log.FarRead);
  }
}

}  // namespace
