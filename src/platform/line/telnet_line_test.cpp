#include "platform/line/telnet_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/line/scripted_line.h"

namespace {

const std::string IAC = "\xff";
const std::string WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0", NOP = "\xf1";
const std::string BINARY = std::string(1, '\0'), ECHO = "\x01", SGA = "\x03";
const std::string TTYPE = "\x18", NAWS = "\x1f", LINEMODE = "\x22";
const std::string kOffers = IAC + WILL + ECHO + IAC + WILL + SGA + IAC + WILL + BINARY;

// Everything the door can read now.
std::string DrainDoor(Line& line) {
  std::string out;
  uint8_t b;
  while (line.Receive(b)) out += static_cast<char>(b);
  return out;
}

struct InCase {
  const char* name;
  std::vector<std::string> reads;  // what the client's bytes arrive as
  std::string door;                // what the door gets
  std::string replies;             // what the door's end answers
};
void PrintTo(const InCase& c, std::ostream* os) { *os << c.name; }

class TelnetInTest : public ::testing::TestWithParam<InCase> {};

TEST_P(TelnetInTest, Client) {
  ScriptedLine client;
  TelnetLine telnet(client, TelnetMode::On);
  EXPECT_EQ(client.TakeSent(), kOffers) << "the door's offers come first";
  std::string door;
  for (const std::string& read : GetParam().reads) {
    client.QueueBytes(read);
    door += DrainDoor(telnet);
  }
  EXPECT_EQ(door, GetParam().door);
  EXPECT_EQ(client.Sent(), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetInTest,
    ::testing::Values(
        InCase{"PlainKeys", {"1q"}, "1q", ""},
        InCase{"IacSplitAcrossReads", {"a" + IAC, WILL, NAWS + "b"}, "ab", IAC + DONT + NAWS},
        InCase{"IacIacIsOneFF", {"x" + IAC + IAC + "y"}, "x\xffy", ""},
        InCase{"IacIacSplit", {IAC, IAC}, "\xff", ""},
        InCase{"OfferAccepted", {IAC + DO + ECHO + IAC + DO + SGA}, "", ""},
        InCase{"ClientGoAheadSuppressionTaken", {IAC + WILL + SGA}, "", IAC + DO + SGA},
        InCase{"ClientEchoRefused", {IAC + WILL + ECHO}, "", IAC + DONT + ECHO},
        InCase{"UnknownOptionsRefused",
               {IAC + DO + LINEMODE + IAC + WILL + TTYPE},
               "",
               IAC + WONT + LINEMODE + IAC + DONT + TTYPE},
        InCase{"CommandsAreNotKeys", {"a" + IAC + NOP + "b"}, "ab", ""},
        InCase{
            "SubnegotiationIsNotKeys", {IAC + SB + TTYPE + "\x00xterm" + IAC + SE + "k"}, "k", ""},
        // Past what libtelnet buffers, the rest of a subnegotiation would
        // reach the door as keys.
        InCase{"OverlongSubnegotiationIsNotKeys",
               {IAC + SB + TTYPE + std::string(20000, 'x'), IAC + IAC + "x" + IAC + SE + "k"},
               "k",
               ""},
        InCase{"OverlongSubnegotiationEndsAtCommand",
               {IAC + SB + TTYPE + std::string(5000, 'x') + IAC + WILL + ECHO + "k"},
               "k",
               IAC + DONT + ECHO},
        InCase{"CrNulIsCr", {"1\r" + std::string(1, '\0') + "2"}, "1\r2", ""},
        InCase{"CrLfIsCr", {"\r\n"}, "\r", ""},
        InCase{"CrLfSplitAcrossReads", {"\r", "\n"}, "\r", ""},
        InCase{"CrNulSplitAcrossReads", {"\r", std::string(1, '\0')}, "\r", ""},
        InCase{"CrThenNegotiationThenLf", {"\r" + IAC + NOP + "\n"}, "\r", ""},
        InCase{"LoneLfStays", {"\n"}, "\n", ""},
        InCase{"TwoEntersAreTwoCrs", {"\r\r\n"}, "\r\r", ""},
        InCase{"NulFloodDropped", {std::string(5000, '\0') + "q"}, "q", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutCase {
  const char* name;
  bool binary;  // the client said DO BINARY
  std::string door;
  std::string client;
};
void PrintTo(const OutCase& c, std::ostream* os) { *os << c.name; }

class TelnetOutTest : public ::testing::TestWithParam<OutCase> {};

TEST_P(TelnetOutTest, Door) {
  ScriptedLine client;
  TelnetLine telnet(client, TelnetMode::On);
  if (GetParam().binary) {
    client.QueueBytes(IAC + DO + BINARY);
    DrainDoor(telnet);
    ASSERT_TRUE(telnet.BinaryOut());
  }
  client.TakeSent();
  for (char c : GetParam().door) telnet.Send(static_cast<uint8_t>(c));
  EXPECT_EQ(client.Sent(), GetParam().client);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetOutTest,
    ::testing::Values(OutCase{"TextAndCp437", false, "Hi \xdb\xb1", "Hi \xdb\xb1"},
                      OutCase{"FFDoubled", true,
                              "a\xff"
                              "b",
                              "a\xff\xff"
                              "b"},
                      OutCase{"CrLfAsItIs", false, "a\r\nb", "a\r\nb"},
                      OutCase{"BareCrGetsNulWithoutBinary", false, "5\r4",
                              "5\r" + std::string(1, '\0') + "4"},
                      OutCase{"BareCrStaysInBinary", true, "5\r4", "5\r4"},
                      OutCase{"AnsiUntouched", false, "\x1b[1;33m", "\x1b[1;33m"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetAutoTest, PlainUntilTheFarSideSpeaksTelnetThenTelnetFromThere) {
  ScriptedLine far;
  TelnetLine telnet(far, TelnetMode::Auto);
  EXPECT_EQ(far.Sent(), "") << "no negotiation of the door's own";
  far.QueueBytes("a\r\n");
  EXPECT_EQ(DrainDoor(telnet), "a\r\n") << "a clean stream passes as it is";
  telnet.Send(0xFF);
  EXPECT_EQ(far.TakeSent(), "\xff");
  EXPECT_FALSE(telnet.Active());

  far.QueueBytes(IAC + DO + ECHO + "b\r" + std::string(1, '\0'));
  EXPECT_EQ(DrainDoor(telnet), "b\r");
  EXPECT_TRUE(telnet.Active());
  EXPECT_EQ(far.TakeSent(), IAC + WILL + ECHO) << "answered";
  telnet.Send(0xFF);
  EXPECT_EQ(far.TakeSent(), "\xff\xff") << "doubled from now on";
}

TEST(TelnetGarbageTest, AStreamOfGarbageIsDroppedAndTheLineGoesOn) {
  ScriptedLine client;
  TelnetLine telnet(client, TelnetMode::On);
  std::mt19937 random(9);
  // Heavy on IAC and command bytes, so that every parser state is visited,
  // and on the options libtelnet parses (terminal type, environment, ZMP).
  // Compression (86) is left out: what follows it is read as compressed.
  const std::string alphabet = IAC + IAC + IAC + WILL + DO + SB + SE + NOP + "\x18\x27\x5d\r\n" +
                               std::string(1, '\0') + "az\x80\x03\x01";
  for (int read = 0; read < 2000; ++read) {
    std::string bytes;
    std::size_t n = random() % 300;
    for (std::size_t i = 0; i < n; ++i) bytes += alphabet[random() % alphabet.size()];
    client.QueueBytes(bytes);
    DrainDoor(telnet);
  }
  // Whatever state the garbage left: IAC SE twice ends any subnegotiation.
  client.QueueBytes(IAC + SE + IAC + SE + "ok");
  std::string door = DrainDoor(telnet);
  ASSERT_GE(door.size(), 2u);
  EXPECT_EQ(door.substr(door.size() - 2), "ok");
}

}  // namespace
