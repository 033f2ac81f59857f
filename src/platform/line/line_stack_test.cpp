#include "platform/line/line_stack.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/line/host_ends_fixture.h"
#include "platform/line/modem_line.h"
#include "platform/line/telnet_line.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "scratch_folder.h"

namespace {

class LineStackTest : public line_test::HostEndsTest {
 protected:
  LineSetting Setting(const char* text) {
    ParsedLineSetting parsed = ParseLineSetting(text);
    EXPECT_TRUE(parsed.Setting) << parsed.Problem;
    return parsed.Setting.value_or(LineSetting{});
  }
  // What the far end has been sent so far, once the door waits.
  std::string FarGets() {
    IdleWait(0);
    return line_test::ReadAvailable(ends_.FarRead);
  }
  // A listen line's stack on a TCP pair, with telnet and a modem, its
  // outputs raised and the door's offers read off.
  std::unique_ptr<LineStack> ListenStack(const char* text) {
    ends_ = line_test::TcpPair();
    line_test::SetNonBlocking(ends_.FarRead);
    auto stack =
        std::make_unique<LineStack>(Setting(text), ends_.Read, ends_.Write, Ownership::Owned);
    EXPECT_NE(stack->Telnet(), nullptr);
    EXPECT_NE(stack->Modem(), nullptr);
    stack->Top().SetOutputs(true, true);
    EXPECT_EQ(FarGets(), std::string("\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00", 9)) << "the offers";
    return stack;
  }
  std::string DoorGets(Line& line) {
    IdleWait(200);
    std::string out;
    uint8_t b;
    while (line.Receive(b)) out += static_cast<char>(b);
    return out;
  }
};

struct DefaultCase {
  const char* name;
  LineKind kind;
  DescriptorKind far_end;
  TelnetMode telnet;
};
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultTelnetTest : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultTelnetTest, FollowsWhoStandsAtTheOtherEnd) {
  EXPECT_EQ(DefaultTelnet(GetParam().kind, GetParam().far_end), GetParam().telnet);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DefaultTelnetTest,
    ::testing::Values(
        DefaultCase{"ListenServesATelnetClient", LineKind::Listen, DescriptorKind::TcpSocket,
                    TelnetMode::On},
        DefaultCase{"InetdStdio", LineKind::StandardIo, DescriptorKind::TcpSocket, TelnetMode::On},
        DefaultCase{"StdioOnATerminal", LineKind::StandardIo, DescriptorKind::Terminal,
                    TelnetMode::Off},
        DefaultCase{"StdioOnALocalSocket", LineKind::StandardIo, DescriptorKind::LocalSocket,
                    TelnetMode::Off},
        DefaultCase{"StdioOnPipes", LineKind::StandardIo, DescriptorKind::Other, TelnetMode::Off},
        DefaultCase{"HandedOverTcpSocket", LineKind::Descriptor, DescriptorKind::TcpSocket,
                    TelnetMode::Auto},
        DefaultCase{"HandedOverTerminal", LineKind::Descriptor, DescriptorKind::Terminal,
                    TelnetMode::Off},
        DefaultCase{"ConnectToABbs", LineKind::Connect, DescriptorKind::TcpSocket,
                    TelnetMode::Auto},
        DefaultCase{"Device", LineKind::Device, DescriptorKind::Terminal, TelnetMode::Off}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineStackTest, AListenLineSpeaksTelnetInUtf8AndItsModemHangsUpOnDtr) {
  std::unique_ptr<LineStack> stack = ListenStack("listen:0,charset=utf8");
  Line& line = stack->Top();
  for (char c : std::string("\xcd\xff")) line.Send(static_cast<uint8_t>(c));
  EXPECT_EQ(FarGets(), "\xe2\x95\x90\xc2\xa0") << "UTF-8 glyphs; no IAC to double";
  line_test::WriteAll(ends_.FarWrite, "\xff\xfb\x03\xc3\xa9\r\n");
  EXPECT_EQ(DoorGets(line), "\x82\r") << "IAC taken out, UTF-8 to code page 437, CR LF to CR";
  EXPECT_EQ(FarGets(), "\xff\xfd\x03") << "DO SUPPRESS-GO-AHEAD";
  line.SetOutputs(false, true);
  EXPECT_FALSE(line.Signals().Carrier);
  char buffer[8];
  EXPECT_EQ(recv(ends_.FarRead, buffer, sizeof buffer, 0), 0) << "the caller sees the end";
  ends_.Read = ends_.Write = -1;  // closed by the hang-up
}

// The usual stack, modem on telnet on the socket, where each layer calls the
// one below straight: CR, IAC and Ctrl-A still get what each layer does.
TEST_F(LineStackTest, AListenLinesBytesReachTheCallerAsEachLayerMakesThem) {
  std::unique_ptr<LineStack> stack = ListenStack("listen:0");
  Line& line = stack->Top();
  const std::string sent(
      "a\rb\xff\x01"
      "c\r\n",
      8);
  for (char c : sent) line.Send(static_cast<uint8_t>(c));
  EXPECT_EQ(FarGets(), std::string("a\r\0b\xff\xff\x01"
                                   "c\r\n",
                                   10))
      << "CR NUL without binary, IAC doubled, a lone Ctrl-A passed on";
}

TEST_F(LineStackTest, ADeviceLineHasNeitherTelnetNorAModem) {
  ends_ = line_test::PseudoTerminal();
  LineStack stack(Setting("/dev/ttyS0"), ends_.Read, ends_.Write, Ownership::Owned);
  EXPECT_EQ(stack.Telnet(), nullptr);
  EXPECT_EQ(stack.Modem(), nullptr);
  EXPECT_EQ(&stack.Top(), &stack.Transport());
}

TEST_F(LineStackTest, AListenerReportsThePortItGotAndTakesOneCaller) {
  std::string problem;
  auto listener = Listener::Open(Setting("listen:127.0.0.1:0"), problem);
  ASSERT_TRUE(listener) << problem;
  const std::string& address = listener->Address();
  ASSERT_TRUE(address.starts_with("127.0.0.1:")) << address;
  int port = std::stoi(address.substr(10));
  EXPECT_GT(port, 0);
  EXPECT_EQ(listener->Accept(), -1) << "nobody yet";
  LineOpening caller = OpenLine(Setting(("connect:127.0.0.1:" + std::to_string(port)).c_str()));
  ASSERT_TRUE(caller.Stack) << caller.Problem;
  int fd = listener->Accept();
  EXPECT_GE(fd, 0);
  close(fd);
}

TEST_F(LineStackTest, ThingsThatCannotBeOpenedSaySo) {
  std::string problem;
  auto taken = Listener::Open(Setting("listen:127.0.0.1:0"), problem);
  ASSERT_TRUE(taken) << problem;
  std::string port = taken->Address().substr(10);
  // A port nobody listens on: one that was just given up.
  std::string closed_port;
  {
    auto given_up = Listener::Open(Setting("listen:127.0.0.1:0"), problem);
    ASSERT_TRUE(given_up);
    closed_port = given_up->Address().substr(10);
  }
  struct Row {
    std::string setting, problem;
  };
  const Row rows[] = {
      {"/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
      {"/dev/null", "/dev/null is not a serial device or terminal"},
      {"fd:987", "descriptor 987 is not open"},
      {"connect:127.0.0.1:" + closed_port,
       "cannot connect to 127.0.0.1:" + closed_port + ": Connection refused"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    LineOpening opened = OpenLine(Setting(row.setting.c_str()));
    EXPECT_FALSE(opened.Stack);
    EXPECT_EQ(opened.Problem, row.problem);
  }
  EXPECT_FALSE(Listener::Open(Setting(("listen:" + port).c_str()), problem));
  EXPECT_EQ(problem, "cannot listen on 127.0.0.1:" + port + ": Address already in use");
}

TEST_F(LineStackTest, ADevicesAccessIsAskedWithoutOpeningIt) {
  ScratchFolder scratch("zorbelix-device");
  scratch.Write("plain", "x");
  ends_ = line_test::PseudoTerminal();
  ASSERT_GE(ends_.Read, 0);
  const char* terminal = ttyname(ends_.Read);
  ASSERT_NE(terminal, nullptr);
  const struct {
    const char* name;
    std::string path;
    DeviceAccess access;
  } rows[] = {
      {"ATerminal", terminal, DeviceAccess::Usable},
      {"Missing", scratch.Path("ttyS9"), DeviceAccess::Missing},
      {"ThroughAFile", scratch.Path("plain/ttyS0"), DeviceAccess::Missing},
      {"AFile", scratch.Path("plain"), DeviceAccess::NotADevice},
      {"AFolder", scratch.Path(), DeviceAccess::NotADevice},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DeviceLineAccess(row.path), row.access);
  }
  ends_.CloseDoorEnd();
}

}  // namespace
