#include "door/bbs_dropfile.h"

#include <unistd.h>

#include "door/dropfile.h"
#include "door_fixture.h"
#include "serial/serial_fixture.h"

namespace {

class BbsDropFileLines : public DoorFixture {};

TEST_F(BbsDropFileLines, ReadAsATextFileIs) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } rows[] = {
      {"CrLf", "2\r\n-1\r\n", {"2", "-1"}},
      {"LfOnly", "2\n-1\n", {"2", "-1"}},
      {"CrOnly", "2\r-1\r", {"2", "-1"}},
      {"NoLastLineEnd", "2\n-1", {"2", "-1"}},
      {"EmptyLinesKept", "2\n\n\nJROE\n", {"2", "", "", "JROE"}},
      {"CtrlZEnds",
       "2\n-1\n\x1a"
       "38400\n",
       {"2", "-1"}},
      {"ALongLineIsCut", std::string(300, 'x') + "\nnext\n", {std::string(255, 'x'), "next"}},
      {"Empty", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::WriteBytes("door32.sys", row.bytes);
    std::vector<std::string> lines;
    ASSERT_EQ(ReadDropFileLines("DOOR32.SYS", lines), 0) << "the name in any case";
    EXPECT_EQ(lines, row.lines);
  }
  fixture::WriteBytes("door.sys", std::string(100, '\n'));
  std::vector<std::string> lines;
  ASSERT_EQ(ReadDropFileLines("door.sys", lines), 0);
  EXPECT_EQ(lines.size(), MostDropFileLines);
  EXPECT_EQ(ReadDropFileLines("gone.sys", lines), 2) << "file not found";
}

// A drop file past 64 KiB is refused before a line is read: a sparse file
// of 1 GB took ages to read to its first line's end.
TEST_F(BbsDropFileLines, AFileLargerThan64KiBIsNone) {
  const struct {
    const char* name;
    off_t size;
    uint16_t code;
  } rows[] = {
      {"JustFits", MostDropFileBytes, 0},
      {"OneByteMore", MostDropFileBytes + 1, DropFileTooLarge},
      {"OneGigabyte", off_t{1} << 30, DropFileTooLarge},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::WriteBytes("DOOR32.SYS", "2\n-1\n");
    ASSERT_EQ(truncate("DOOR32.SYS", row.size), 0);
    std::vector<std::string> lines;
    EXPECT_EQ(ReadDropFileLines("DOOR32.SYS", lines), row.code);
    if (row.code == 0) {
      EXPECT_EQ(lines.front(), "2");
    }
  }
}

TEST_F(BbsDropFileLines, TheQxDoorsNamesAreSearchedFirstThenDoor32ThenDoorSys) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    std::string found;
  } rows[] = {
      {"Door32Lower", {"door32.sys", "door.sys"}, "door32.sys"},
      {"DoorSysAlone", {"DOOR.SYS"}, "DOOR.SYS"},
      {"QxDoorsWins", {"door32.sys", "qxfile.dat"}, "QXFILE.DAT"},
      {"NoneLeavesTheQxDoorsName", {"door32.txt"}, "QXDOORS.DAT"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& file : row.files) fixture::WriteBytes(file, "0\n");
    FindDropFile();
    EXPECT_EQ(DoorState.DropFileName.str(), row.found);
    for (const std::string& file : row.files) std::remove(file.c_str());
  }
}

class TakeFactsTest : public SerialTest {};

TEST_F(TakeFactsTest, TheFileSaysLocalOnlyWhenNoLineLeadsToTheCaller) {
  auto facts = [](int comm, bool local_port, int port, int32_t speed) {
    DropFileFacts f;
    f.CallerName = "JROE";
    f.SecurityLevel = 50;
    f.TimeLimitMinutes = 45;
    f.CallerHasAnsi = true;
    f.CommType = comm;
    f.LocalPort = local_port;
    f.Port = port;
    f.CallerSpeed = speed;
    return f;
  };
  const struct {
    const char* name;
    DropFileFormat format;
    DropFileFacts facts;
    bool caller_line;
    bool remote;
    int port;
    int32_t speed;
    uint16_t divisor;  // of the port opened; 0 when none is
  } rows[] = {
      {"Door32LocalWithoutALine", DropFileFormat::Door32, facts(0, false, 0, 115200), false, false,
       0, 0, 0},
      // A BBS that writes 0 while it hands the caller over.
      {"Door32ZeroWithALine", DropFileFormat::Door32, facts(0, false, 0, 38400), true, true, 1,
       38400, 3},
      {"Door32TelnetWithoutALine", DropFileFormat::Door32, facts(2, false, 0, 38400), false, true,
       1, 38400, 3},
      {"Door32Fastest", DropFileFormat::Door32, facts(2, false, 0, 115200), true, true, 1, 115200,
       1},
      {"DoorSysComZeroLocal", DropFileFormat::DoorSys, facts(0, true, 0, 0), false, false, 0, 0, 0},
      {"DoorSysComZeroWithALine", DropFileFormat::DoorSys, facts(0, true, 0, 0), true, true, 1,
       115200, 1},
      {"DoorSysOnCom2", DropFileFormat::DoorSys, facts(1, false, 2, 19200), false, true, 2, 19200,
       6},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::PowerOnReset();
    if (row.port > 0) Rebuild(row.port);
    TakeDropFileFacts(row.format, row.facts, row.caller_line);
    EXPECT_EQ(DoorState.RemoteMode, row.remote);
    EXPECT_EQ(DoorState.LocalMode, !row.remote);
    EXPECT_EQ(DoorState.CallerSpeed, row.speed);
    EXPECT_EQ(DoorState.CallerName.str(), "JROE");
    EXPECT_EQ(DoorState.SecurityLevel, 50);
    EXPECT_EQ(DoorState.TimeLimitMinutes, 45);
    EXPECT_TRUE(DoorState.CallerHasAnsi);
    EXPECT_EQ(DoorState.StatusGate, 0) << "the status line is shown";
    if (row.port > 0) {
      EXPECT_EQ(DoorState.ComPort, row.port);
      EXPECT_EQ(ComUart(row.port).Divisor(), row.divisor);
    }
  }
}

}  // namespace
