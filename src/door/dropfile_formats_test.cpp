#include "door/dropfile_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A DOOR32.SYS as a BBS writes it, with line `n` (1-11) replaced where asked.
Lines Door32(std::vector<std::pair<int, std::string>> changes = {}) {
  Lines lines = {"2", "5", "38400", "Some BBS 1.0", "17", "Jane Roe", "JROE", "50", "45", "1", "3"};
  for (auto& [n, text] : changes) {
    if (n > static_cast<int>(lines.size())) lines.resize(n);
    lines[n - 1] = text;
  }
  return lines;
}

// A DOOR.SYS of `count` lines (52 or the old 31) with the fields doors read.
Lines DoorSys(std::size_t count = 52, std::vector<std::pair<int, std::string>> changes = {}) {
  Lines lines(count, "");
  lines[0] = "COM1:";
  lines[1] = "19200";
  lines[3] = "2";
  lines[9] = "JOHN DOE";
  lines[14] = "30";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = "GR";
  if (count >= 36) lines[35] = "JDOE";
  for (auto& [n, text] : changes) lines[n - 1] = text;
  return lines;
}

// The first `n` lines, as a file cut short has them.
Lines First(std::size_t n, Lines lines) {
  lines.resize(n);
  return lines;
}

TEST(DropFileFormat, TheNameDecidesAndThenTheContent) {
  struct Row {
    const char* name;
    std::string file;
    Lines lines;
    DropFileFormat format;
  } rows[] = {
      {"Door32Upper", "DOOR32.SYS", {}, DropFileFormat::Door32},
      {"Door32Lower", "/srv/bbs/node3/door32.sys", {}, DropFileFormat::Door32},
      {"DoorSysMixed", "Door.Sys", {}, DropFileFormat::DoorSys},
      {"DosFolders", "C:\\BBS\\NODE2\\DOOR32.SYS", {}, DropFileFormat::Door32},
      {"QxDoorsByName", "qxmain.dat", Door32(), DropFileFormat::QxDoors},
      {"Door32ByContent", "CALLER.TXT", Door32(), DropFileFormat::Door32},
      {"DoorSysByContent", "drop.txt", DoorSys(), DropFileFormat::DoorSys},
      {"TwentyLinesAreQxDoors", "drop.txt", Lines(20, "0"), DropFileFormat::QxDoors},
      {"NothingTells", "drop.txt", {}, DropFileFormat::QxDoors},
  };
  for (const Row& row : rows)
    EXPECT_EQ(DropFileFormatOf(row.file, row.lines), row.format) << row.name;
  EXPECT_EQ(DropFileFormatByName("drop.txt"), std::nullopt) << "a name that says nothing";
  EXPECT_EQ(DropFileFormatByName("/bbs/door32.sys.old"), std::nullopt);
}

TEST(Door32Sys, ReadsEachFieldAsTheCallerFacts) {
  DropFileFacts f;
  ASSERT_FALSE(ReadDoor32(Door32(), NameSource::Alias, TimeUnit::Auto, f));
  EXPECT_EQ(f.CommType, 2);
  EXPECT_EQ(f.Handle, 5);
  EXPECT_EQ(f.CallerSpeed, 38400);
  EXPECT_EQ(f.CallerName.str(), "JROE");
  EXPECT_EQ(f.SecurityLevel, 50);
  EXPECT_EQ(f.TimeLimitMinutes, 45);
  EXPECT_FALSE(f.TimeWasSeconds);
  EXPECT_TRUE(f.CallerHasAnsi);
  EXPECT_EQ(f.Node, 3);
}

TEST(Door32Sys, WhatBbsesReallyWrite) {
  struct Row {
    const char* name;
    Lines lines;
    NameSource names;
    TimeUnit unit;
    std::string caller;
    int32_t speed;
    int16_t minutes;
    bool seconds, ansi;
    int32_t handle;
  } rows[] = {
      {"RealNameAsked", Door32(), NameSource::Real, TimeUnit::Auto, "Jane Roe", 38400, 45, false,
       true, 5},
      {"EmptyAliasTakesTheRealName", Door32({{7, ""}}), NameSource::Alias, TimeUnit::Auto,
       "Jane Roe", 38400, 45, false, true, 5},
      {"TrailingBlanksAndCarriageReturns", Door32({{7, "JROE  \r"}, {9, " 45 "}}),
       NameSource::Alias, TimeUnit::Auto, "JROE", 38400, 45, false, true, 5},
      {"SpeedZeroIsTheFastest", Door32({{3, "0"}}), NameSource::Alias, TimeUnit::Auto, "JROE",
       115200, 45, false, true, 5},
      {"SecondsAboveADayInAuto", Door32({{1, "0"}, {9, "3600"}}), NameSource::Alias, TimeUnit::Auto,
       "JROE", 38400, 60, true, true, 5},
      {"SecondsWhenTold", Door32({{9, "600"}}), NameSource::Alias, TimeUnit::Seconds, "JROE", 38400,
       10, true, true, 5},
      {"MinutesWhenTold", Door32({{9, "3600"}}), NameSource::Alias, TimeUnit::Minutes, "JROE",
       38400, 3600, false, true, 5},
      {"HandleMinusOneWithTelnet", Door32({{2, "-1"}, {9, "546"}}), NameSource::Alias,
       TimeUnit::Auto, "JROE", 38400, 546, false, true, -1},
      {"EmulationZeroIsPlain", Door32({{10, "0"}}), NameSource::Alias, TimeUnit::Auto, "JROE",
       38400, 45, false, false, 5},
      {"NoNodeLine", First(10, Door32()), NameSource::Alias, TimeUnit::Auto, "JROE", 38400, 45,
       false, true, 5},
      {"EmptyNodeLine", Door32({{11, ""}}), NameSource::Alias, TimeUnit::Auto, "JROE", 38400, 45,
       false, true, 5},
      {"UnusedLinesHoldAnything", Door32({{4, ""}, {5, "n/a"}}), NameSource::Alias, TimeUnit::Auto,
       "JROE", 38400, 45, false, true, 5},
      // 0 minutes would give the door's default play time instead.
      {"SecondsUnderAMinuteKeepOne", Door32({{9, "30"}}), NameSource::Alias, TimeUnit::Seconds,
       "JROE", 38400, 1, true, true, 5},
      {"NoSecondsAreNoMinutes", Door32({{9, "0"}}), NameSource::Alias, TimeUnit::Seconds, "JROE",
       38400, 0, true, true, 5},
      {"ControlBytesLeftOutOfTheName", Door32({{7, "J\x1b[2JR\x07OE"}}), NameSource::Alias,
       TimeUnit::Auto, "J[2JROE", 38400, 45, false, true, 5},
      {"MostMinutes", Door32({{9, "99999"}}), NameSource::Alias, TimeUnit::Minutes, "JROE", 38400,
       32767, false, true, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DropFileFacts f;
    ASSERT_FALSE(ReadDoor32(row.lines, row.names, row.unit, f));
    EXPECT_EQ(f.CallerName.str(), row.caller);
    EXPECT_EQ(f.CallerSpeed, row.speed);
    EXPECT_EQ(f.TimeLimitMinutes, row.minutes);
    EXPECT_EQ(f.TimeWasSeconds, row.seconds);
    EXPECT_EQ(f.CallerHasAnsi, row.ansi);
    EXPECT_EQ(f.Handle, row.handle);
  }
}

TEST(Door32Sys, AMissingOrBadLineIsNamed) {
  struct Row {
    const char* name;
    Lines lines;
    int line;
    std::optional<std::string> found;  // as the problem quotes the line
  } rows[] = {
      {"Empty", {}, 1, std::nullopt},
      {"CommTypeThree", Door32({{1, "3"}}), 1, "3"},
      {"HandleNotANumber", Door32({{2, "five"}}), 2, "five"},
      {"NegativeBaud", Door32({{3, "-300"}}), 3, "-300"},
      {"SecurityTooHigh", Door32({{8, "40000"}}), 8, "40000"},
      {"HexIsNotDecimal", Door32({{8, "$10"}}), 8, "$10"},
      {"TimeNegative", Door32({{9, " -5\r"}}), 9, "-5"},
      {"EmulationFive", Door32({{10, "5"}}), 10, "5"},
      {"CutAfterSix", First(6, Door32()), 7, std::nullopt},
      {"NodeZero", Door32({{11, "0"}}), 11, "0"},
      {"NoNameAtAll", Door32({{6, ""}, {7, "\x1b"}}), 7, std::nullopt},
      {"ALongLineIsCut", Door32({{3, std::string(80, '9')}}), 3, std::string(40, '9')},
      // Lines are judged in order: the missing name comes before the node.
      {"NoNameAndABadNode", Door32({{6, ""}, {7, ""}, {11, "3\f"}}), 7, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DropFileFacts f;
    std::optional<DropFileProblem> problem =
        ReadDoor32(row.lines, NameSource::Alias, TimeUnit::Auto, f);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Line, row.line);
    EXPECT_FALSE(problem->Expected.empty());
    EXPECT_EQ(problem->Found, row.found);
  }
}

TEST(DoorSys, BothFormsAndTheirFields) {
  struct Row {
    const char* name;
    Lines lines;
    NameSource names;
    std::string caller;
    bool local, ansi;
    int node, port;
  } rows[] = {
      {"FiftyTwoLinesAlias", DoorSys(), NameSource::Alias, "JDOE", false, true, 2, 1},
      {"FiftyTwoLinesReal", DoorSys(), NameSource::Real, "JOHN DOE", false, true, 2, 1},
      {"ThirtyOneLinesHaveNoAlias", DoorSys(31), NameSource::Alias, "JOHN DOE", false, true, 2, 1},
      {"EmptyAliasTakesTheName", DoorSys(52, {{36, " "}}), NameSource::Alias, "JOHN DOE", false,
       true, 2, 1},
      {"LocalPort", DoorSys(52, {{1, "COM0:"}}), NameSource::Alias, "JDOE", true, true, 2, 0},
      {"NoGraphics", DoorSys(52, {{20, "NG"}}), NameSource::Alias, "JDOE", false, false, 2, 1},
      {"SevenBitsArePlain", DoorSys(52, {{20, "7E"}}), NameSource::Alias, "JDOE", false, false, 2,
       1},
      {"RipTakesAnsi", DoorSys(52, {{20, "rip"}}), NameSource::Alias, "JDOE", false, true, 2, 1},
      {"PortWithoutColonLowerCase", DoorSys(52, {{1, "com2"}}), NameSource::Alias, "JDOE", false,
       true, 2, 2},
      {"NoNode", DoorSys(52, {{4, ""}}), NameSource::Alias, "JDOE", false, true, 0, 1},
      {"CarriageReturnsAndBlanks", DoorSys(52, {{10, "JOHN DOE \r"}, {15, " 30\r"}, {20, "GR\r"}}),
       NameSource::Real, "JOHN DOE", false, true, 2, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DropFileFacts f;
    ASSERT_FALSE(ReadDoorSys(row.lines, row.names, f));
    EXPECT_EQ(f.CallerName.str(), row.caller);
    EXPECT_EQ(f.LocalPort, row.local);
    EXPECT_EQ(f.CallerHasAnsi, row.ansi);
    EXPECT_EQ(f.Node, row.node);
    EXPECT_EQ(f.Port, row.port);
    EXPECT_EQ(f.CallerSpeed, 19200);
    EXPECT_EQ(f.SecurityLevel, 30);
    EXPECT_EQ(f.TimeLimitMinutes, 45);
  }
}

TEST(DoorSys, AMissingOrBadLineIsNamed) {
  struct Row {
    const char* name;
    Lines lines;
    int line;
    NameSource names = NameSource::Alias;
  } rows[] = {
      {"Empty", {}, 1},
      {"NotAPort", DoorSys(52, {{1, "TCP"}}), 1},
      {"BadBaud", DoorSys(52, {{2, "fast"}}), 2},
      {"SecurityNegative", DoorSys(52, {{15, "-1"}}), 15},
      {"MinutesMissing", DoorSys(52, {{19, ""}}), 19},
      {"GraphicsOther", DoorSys(52, {{20, "ANSI"}}), 20},
      {"CutAtTen", First(12, DoorSys()), 15},
      {"NoName", DoorSys(31, {{10, " "}}), 10},
      {"NoRealNameAndNoAliasLine", DoorSys(31, {{10, " "}}), 10, NameSource::Real},
      // Lines are judged in order: the missing name comes before the level.
      {"NoNameAndABadSecurityLevel", DoorSys(31, {{10, ""}, {15, "-1"}}), 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DropFileFacts f;
    std::optional<DropFileProblem> problem = ReadDoorSys(row.lines, row.names, f);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->Line, row.line);
  }
}

}  // namespace
