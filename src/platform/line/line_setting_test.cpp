#include "platform/line/line_setting.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

LineSetting Make(LineKind kind) {
  LineSetting s;
  s.Kind = kind;
  return s;
}
LineSetting Device(const char* path) {
  LineSetting s = Make(LineKind::Device);
  s.Path = path;
  return s;
}
LineSetting Net(LineKind kind, const char* host, uint16_t port) {
  LineSetting s = Make(kind);
  s.Host = host;
  s.Port = port;
  return s;
}
LineSetting Fd(int n) {
  LineSetting s = Make(LineKind::Descriptor);
  s.Descriptor = n;
  return s;
}
template <typename F>
LineSetting With(LineSetting s, F change) {
  change(s);
  return s;
}

struct GoodCase {
  const char* name;
  const char* text;
  LineSetting expected;
};
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodSettingTest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodSettingTest, Reads) {
  ParsedLineSetting parsed = ParseLineSetting(GetParam().text);
  ASSERT_TRUE(parsed.Setting) << parsed.Problem;
  EXPECT_EQ(*parsed.Setting, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodSettingTest,
    ::testing::Values(
        GoodCase{"Device", "/dev/ttyS0", Device("/dev/ttyS0")},
        GoodCase{"AnyAbsolutePath", "/srv/bbs/modem1", Device("/srv/bbs/modem1")},
        GoodCase{"ListenPortOnlyIsLoopback", "listen:2323",
                 Net(LineKind::Listen, "127.0.0.1", 2323)},
        GoodCase{"ListenOnAllAddresses", "listen:0.0.0.0:23", Net(LineKind::Listen, "0.0.0.0", 23)},
        GoodCase{"ListenAnyFreePort", "listen:127.0.0.1:0", Net(LineKind::Listen, "127.0.0.1", 0)},
        GoodCase{"ListenIpv6", "listen:[::1]:2323", Net(LineKind::Listen, "::1", 2323)},
        GoodCase{
            "ListenWait", "listen:2323,wait=30",
            With(Net(LineKind::Listen, "127.0.0.1", 2323), [](auto& s) { s.WaitSeconds = 30; })},
        GoodCase{"ConnectByName", "connect:localhost:5000",
                 Net(LineKind::Connect, "localhost", 5000)},
        GoodCase{"Descriptor", "fd:3", Fd(3)},
        GoodCase{"StandardIo", "stdio", Make(LineKind::StandardIo)},
        GoodCase{"KindsInAnyCase", "STDIO,Telnet=ON",
                 With(Make(LineKind::StandardIo), [](auto& s) { s.Telnet = TelnetMode::On; })},
        GoodCase{"AllOptions", "fd:7,telnet=auto,modem=off,pace=on,charset=utf8",
                 With(Fd(7),
                      [](auto& s) {
                        s.Telnet = TelnetMode::Auto;
                        s.Modem = false;
                        s.Pace = true;
                        s.Charset = LineCharset::Utf8;
                      })},
        GoodCase{"PaceOff", "listen:2323,pace=off", Net(LineKind::Listen, "127.0.0.1", 2323)},
        GoodCase{"ModemOnADevice", "/dev/ttyUSB0,modem=on,telnet=off",
                 With(Device("/dev/ttyUSB0"),
                      [](auto& s) {
                        s.Modem = true;
                        s.Telnet = TelnetMode::Off;
                      })},
        GoodCase{"LastOfAnOptionCounts", "stdio,charset=utf8,charset=cp437",
                 Make(LineKind::StandardIo)}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  const char* text;
  const char* problem;  // a part of the message
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadSettingTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSettingTest, SaysWhatIsWrong) {
  ParsedLineSetting parsed = ParseLineSetting(GetParam().text);
  EXPECT_FALSE(parsed.Setting);
  EXPECT_NE(parsed.Problem.find(GetParam().problem), std::string::npos) << parsed.Problem;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSettingTest,
    ::testing::Values(BadCase{"Empty", "", "no line is named"},
                      BadCase{"UnknownKind", "serial:1", "unknown kind \"serial:1\""},
                      BadCase{"RelativePath", "dev/ttyS0", "unknown kind"},
                      BadCase{"RootAlone", "/", "device path is empty"},
                      BadCase{"PortTooBig", "listen:65536", "from 0 to 65535"},
                      BadCase{"PortNotANumber", "listen:127.0.0.1:telnet", "from 0 to 65535"},
                      BadCase{"PortSigned", "listen:-1", "from 0 to 65535"},
                      BadCase{"EmptyHost", "listen::2323", "host before the port is empty"},
                      BadCase{"ConnectNeedsAHost", "connect:2323", "HOST:PORT"},
                      BadCase{"ConnectPortZero", "connect:127.0.0.1:0", "from 1 to 65535"},
                      BadCase{"BareIpv6", "listen:::1:23", "[ADDRESS]:PORT"},
                      BadCase{"UnclosedIpv6", "connect:[::1:23", "[ADDRESS]:PORT"},
                      // Found by fuzz_line_setting: the host "[" came back as "[:2".
                      BadCase{"BracketInsideBrackets", "listen:[[]:2", "[ADDRESS]:PORT"},
                      BadCase{"FdNotANumber", "fd:x", "descriptor number"},
                      BadCase{"FdEmpty", "fd:", "descriptor number"},
                      BadCase{"UnknownOption", "stdio,speed=9600", "unknown option \"speed\""},
                      BadCase{"OptionWithoutValue", "stdio,telnet", "telnet takes on, off or auto"},
                      BadCase{"BadTelnet", "stdio,telnet=yes", "telnet takes on, off or auto"},
                      BadCase{"BadModem", "stdio,modem=auto", "modem takes on or off"},
                      BadCase{"BadPace", "stdio,pace=2400", "pace takes on or off"},
                      BadCase{"BadCharset", "stdio,charset=latin1", "charset takes cp437 or utf8"},
                      BadCase{"EmptyOption", "stdio,", "an option is empty"},
                      BadCase{"WaitNotListen", "connect:h:1,wait=5", "wait is for listen only"},
                      BadCase{"WaitZero", "listen:23,wait=0", "from 1 to 604800"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressTextTest, BracketsIpv6) {
  EXPECT_EQ(AddressText("127.0.0.1", 2323), "127.0.0.1:2323");
  EXPECT_EQ(AddressText("::1", 23), "[::1]:23");
}

}  // namespace
