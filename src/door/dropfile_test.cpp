#include "door/dropfile.h"

#include <sys/stat.h>

#include "core/text.h"
#include "door/bbs_dropfile.h"
#include "door_fixture.h"
#include "sharedfile/sharedfile.h"

namespace {

class DropFileTest : public DoorFixture {
 protected:
  void Read(const std::string& contents) {
    fixture::WriteBytes("QXDOORS.DAT", contents);
    FindDropFile();
    AssignShared(DropFileText, DoorState.DropFileName);
    ReadDropFile();
  }
};

struct DropCase {
  const char* name;
  std::string contents;
  bool local;
  int32_t speed;
  uint8_t port;
  bool ansi;
  int16_t security;
  int16_t minutes;
  const char* caller;
};

class DropFileTableTest : public DropFileTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFileTableTest, ReadsTheFields) {
  const DropCase& c = GetParam();
  Read(c.contents);
  EXPECT_EQ(DoorState.LocalMode, c.local);
  EXPECT_EQ(DoorState.RemoteMode, !c.local);
  EXPECT_EQ(DoorState.CallerSpeed, c.speed);
  EXPECT_EQ(DoorState.ComPort, c.port);
  EXPECT_EQ(DoorState.CallerHasAnsi, c.ansi);
  EXPECT_EQ(DoorState.SecurityLevel, c.security);
  EXPECT_EQ(DoorState.TimeLimitMinutes, c.minutes);
  EXPECT_EQ(DoorState.CallerName.str(), c.caller);
}

using fixture::DropFile;

// Speeds of 0 keep these cases in local mode, so no port is started.
INSTANTIATE_TEST_SUITE_P(
    Table, DropFileTableTest,
    ::testing::Values(
        DropCase{"SpeedZeroWithBlanks", DropFile({{2, "Jo"}, {5, "  0  "}, {11, "50"}, {14, "45"}}),
                 true, 0, 0, false, 50, 45, "Jo"},
        DropCase{"NameKeepsBlanks", DropFile({{2, "  Jane Roe  "}}), true, 0, 0, false, 0, 0,
                 "  Jane Roe  "},
        DropCase{"AnsiTrue", DropFile({{10, "TRUE"}}), true, 0, 0, true, 0, 0, ""},
        DropCase{"AnsiTrueAfterOneBlank", DropFile({{10, " TRUE"}}), true, 0, 0, true, 0, 0, ""},
        DropCase{"AnsiTrueAfterFourBlanks", DropFile({{10, "    TRUE"}}), true, 0, 0, false, 0, 0,
                 ""},
        DropCase{"AnsiLowerCase", DropFile({{10, "true"}}), true, 0, 0, false, 0, 0, ""},
        DropCase{"AnsiMixedCase", DropFile({{10, "True"}}), true, 0, 0, false, 0, 0, ""},
        DropCase{"AnsiFalse", DropFile({{10, "FALSE"}}), true, 0, 0, false, 0, 0, ""},
        DropCase{"PortLow8Bits", DropFile({{6, "258"}}), true, 0, 2, false, 0, 0, ""},
        DropCase{"SecurityNotANumber", DropFile({{11, "12x"}}), true, 0, 0, false, 0, 0, ""},
        DropCase{"SecurityHex", DropFile({{11, "$20"}}), true, 0, 0, false, 32, 0, ""},
        DropCase{"FewerThanTwentyLines", "1\r\nShort File\r\n", true, 0, 0, false, 0, 0,
                 "Short File"},
        DropCase{"LinuxLineEnds", "0\nAnn Lee\n\n\n0\n2\n\n\n\nTRUE\n20\n\n\n33\n", true, 0, 2,
                 true, 20, 33, "Ann Lee"},
        DropCase{"CtrlZEndsTheFile", "0\r\nBo\r\n\x1a\r\n\r\n2400\r\n", true, 0, 0, false, 0, 0,
                 "Bo"},
        DropCase{"EmptyFile", "", true, 0, 0, false, 0, 0, ""}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// What the door learns of a QXDOORS.DAT file before reading it whole (whether to
// open a line and wait for a caller), as ReadDropFile then reads it.
TEST_F(DropFileTest, ItsLinesSayWhetherTheVisitIsRemoteBeforeItIsRead) {
  const struct {
    const char* name;
    std::string contents;
    bool remote;
    uint8_t port;
  } rows[] = {
      {"SpeedZeroWithBlanks", DropFile({{5, "  0  "}, {6, "1"}}), false, 1},
      {"NoLineFive", DropFile({{2, "Jo"}}), false, 0},
      {"NotANumber", DropFile({{5, "12x"}, {6, "2"}}), false, 2},
      {"ASpeed", DropFile({{5, " 38400 "}, {6, "2"}}), true, 2},
      {"PortLowEightBits", DropFile({{5, "2400"}, {6, "258"}}), true, 2},
      {"ComFive", DropFile({{5, "2400"}, {6, "5"}}), true, 5},
      {"EndsAtCtrlZ", "0\r\nJo\r\n\x1a\r\n\r\n2400\r\n1\r\n", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::WriteBytes("QXDOORS.DAT", row.contents);
    std::vector<std::string> lines;
    ASSERT_EQ(ReadDropFileLines("QXDOORS.DAT", lines), 0);
    QxDoorsVisit visit = QxDoorsVisitOf(lines);
    EXPECT_EQ(visit.Remote, row.remote);
    EXPECT_EQ(visit.Port, row.port);
  }
}

TEST_F(DropFileTest, BinaryJunkAndLongLinesFallBackToZeroes) {
  std::string junk;
  for (int i = 0; i < 3000; ++i)
    junk += static_cast<char>((i * 37) % 256 == 10 ? 'x' : (i * 37) % 256);
  junk = std::string(1000, 'A') + "\r\n" + std::string("Name\0With\0Nul", 13) + "\r\n" + junk;
  // Line 5 lands somewhere in the junk: whatever it is, it is not a number.
  Read(junk);
  EXPECT_TRUE(DoorState.LocalMode);
  EXPECT_EQ(DoorState.StatusGate, 0);
  EXPECT_EQ(DoorState.CallerName.size(), 13u);
}

TEST_F(DropFileTest, LongNameIsKeptTo255) {
  Read(DropFile({{2, std::string(300, 'n')}}));
  EXPECT_EQ(DoorState.CallerName.size(), 255u);
  EXPECT_EQ(DoorState.SecurityLevel, 0) << "the rest of line 2 is skipped, not read as line 3";
}

TEST_F(DropFileTest, CandidatesAreSearchedInOrder) {
  fixture::WriteBytes("QXMESS.DAT", "");
  FindDropFile();
  EXPECT_EQ(DoorState.DropFileName.str(), "QXMESS.DAT");
  fixture::WriteBytes("QXMAIN.DAT", "");
  FindDropFile();
  EXPECT_EQ(DoorState.DropFileName.str(), "QXMAIN.DAT");
  fixture::WriteBytes("qxdoors.dat", "");
  FindDropFile();
  EXPECT_EQ(DoorState.DropFileName.str(), "QXDOORS.DAT") << "names match in any case";
}

TEST_F(DropFileTest, NoCandidateGivesTheFirstName) {
  FindDropFile();
  EXPECT_EQ(DoorState.DropFileName.str(), "QXDOORS.DAT");
}

TEST_F(DropFileTest, ADirectoryIsFoundButCannotBeReadSoLocalUserIsTaken) {
  ASSERT_EQ(mkdir("QXMAIN.DAT", 0755), 0);
  FindDropFile();
  EXPECT_EQ(DoorState.DropFileName.str(), "QXMAIN.DAT");
  AssignShared(DropFileText, DoorState.DropFileName);
  DoorState.LocalMode = true;
  ReadDropFile();
  EXPECT_EQ(DoorState.CallerName.str(), "Local Usage");
  EXPECT_EQ(DoorState.SecurityLevel, 10);
  EXPECT_EQ(DoorState.TimeLimitMinutes, 20);
  EXPECT_FALSE(DoorState.RemoteMode);
}

TEST_F(DropFileTest, NoDropFileOutsideLocalModeEndsWithOne) {
  DoorState.UsageLine = UsageText;
  FindDropFile();
  AssignShared(DropFileText, DoorState.DropFileName);
  EXPECT_EQ(ExitCodeOf([] { ReadDropFile(); }), 1);
  EXPECT_EQ(TrimmedRow(1), "QXDOORS.DAT not found!");
  EXPECT_EQ(TrimmedRow(4), UsageText);
}

TEST_F(DropFileTest, LocalSwitchIsOverruledByTheDropFile) {
  DoorState.LocalMode = true;
  Read(DropFile({{5, "0"}}));
  EXPECT_TRUE(DoorState.LocalMode);
}

}  // namespace
