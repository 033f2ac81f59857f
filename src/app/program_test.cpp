#include "app/program.h"

#include <regex>
#include <sstream>

#include "app/app_fixture.h"
#include "app/information.h"
#include "app/options.h"
#include "core/fatal.h"
#include "core/file_names.h"
#include "door/output.h"
#include "game/timing.h"

namespace {

class ProgramFlow : public DoorRunFixture {};

struct CommandLineCase {
  const char* name;
  std::vector<std::string> parameters;
  bool local;
  int16_t seconds;
  const char* display_base;
};

class CommandLineTest : public DoorRunFixture,
                        public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, SetsModeSecondsAndDisplayPath) {
  const CommandLineCase& c = GetParam();
  std::vector<PString> parameters;
  for (auto& p : c.parameters) parameters.emplace_back(p);
  ParseCommandLine(parameters);
  EXPECT_EQ(DoorState.LocalMode, c.local);
  EXPECT_EQ(DoorState.AnswerSeconds, c.seconds);
  EXPECT_EQ(DoorState.DisplayBase.str(), c.display_base);
}

const std::string kLong(70, 'a');
const std::string kCut = std::string(67, 'A') + "N";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"None", {}, false, 10, ""},
        CommandLineCase{"LowerD25", {"/d25"}, false, 25, ""},
        CommandLineCase{"DAlone", {"/D"}, false, 10, ""},
        CommandLineCase{"DNotNumber", {"/Dx"}, false, 10, ""},
        CommandLineCase{"DReadFromThirdCharacter", {"X/D5"}, false, 10, ""},
        CommandLineCase{"DBlankBefore", {"/D 5"}, false, 5, ""},
        CommandLineCase{"DBlankBehind", {"/D5 "}, false, 10, ""},
        CommandLineCase{"DNegative", {"/D-3"}, false, -3, ""},
        CommandLineCase{"DZero", {"/D0"}, false, 0, ""},
        CommandLineCase{"DHex", {"/D$1F"}, false, 31, ""},
        CommandLineCase{"DBeyond16Bits", {"/D70000"}, false, 10, ""},
        CommandLineCase{"DWouldWrapNegative", {"/D99999"}, false, 10, ""},
        CommandLineCase{"DHighest", {"/D32767"}, false, 32767, ""},
        CommandLineCase{"DLowest", {"/D-32768"}, false, -32768, ""},
        CommandLineCase{"DBelowLowest", {"/D-32769"}, false, 10, ""},
        CommandLineCase{"DBeyond32Bits", {"/D99999999999"}, false, 10, ""},
        CommandLineCase{"LowerL", {"/l"}, true, 10, ""},
        CommandLineCase{"Local", {"local"}, true, 10, ""},
        CommandLineCase{"SlashLocal", {"/LOCAL"}, true, 10, ""},
        CommandLineCase{"LocalInside", {"XLOCALX"}, true, 10, ""},
        CommandLineCase{"DisplayPath",
                        {"/P", "C:\\QX\\DISPLAY\\DORBUL1"},
                        false,
                        10,
                        "C:\\QX\\DISPLAY\\DORBUL1"},
        CommandLineCase{"DisplayPathExtensionDropped", {"/p", "dorbul1.txt"}, false, 10, "DORBUL1"},
        CommandLineCase{"DisplayPathLast", {"/P"}, false, 10, ""},
        CommandLineCase{"DisplayPathEmpty", {"/P", ""}, false, 10, ""},
        CommandLineCase{"DisplayPathJoined", {"/PC:\\QX"}, false, 10, ""},
        // The parameter after /P is the display path and nothing else.
        CommandLineCase{
            "DisplayPathWithLocal", {"/P", "C:\\LOCAL\\DORBUL1"}, false, 10, "C:\\LOCAL\\DORBUL1"},
        CommandLineCase{"DisplayPathWithD", {"/P", "/D7"}, false, 10, "/D7"},
        CommandLineCase{
            "LinuxPathWithL", {"/P", "/srv/bbs/lists/top"}, false, 10, "/SRV/BBS/LISTS/TOP"},
        CommandLineCase{
            "LinuxPathWithD", {"/P", "/srv/Display/top"}, false, 10, "/SRV/DISPLAY/TOP"},
        CommandLineCase{"SwitchesAfterThePathCount", {"/P", "top", "/L", "/D5"}, true, 5, "TOP"},
        CommandLineCase{"LaterDisplayPathWins", {"/P", "one", "/P", "two"}, false, 10, "TWO"},
        CommandLineCase{"NameCutTo8", {"/P", "C:\\BULLETINFILE.X"}, false, 10, "C:\\BULLETIN"},
        CommandLineCase{"DirectoryCutTo67", {"/P", kLong + "\\N"}, false, 10, kCut.c_str()},
        CommandLineCase{"SlashSeparates", {"/P", "bul/dorbul1"}, false, 10, "BUL/DORBUL1"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(ProgramFlow, BannerIsFiveBoxLinesOfFortySevenCharacters) {
  DoorState.CallerHasAnsi = true;
  ShowBanner();
  const std::string top = "\xC9" + std::string(45, '\xCD') + "\xBB";
  const std::string bottom = "\xC8" + std::string(45, '\xCD') + "\xBC";
  EXPECT_EQ(TrimmedRow(1), top);
  EXPECT_EQ(TrimmedRow(2), "\xBA    >>>>>>>> QUIBBLEMORE <<<<<<<<<           \xBA");
  EXPECT_EQ(TrimmedRow(3), "\xBA                 Version 1.5                 \xBA");
  EXPECT_EQ(TrimmedRow(4), "\xBA      Trivia Game For TORVANEX BBS Doors     \xBA");
  EXPECT_EQ(TrimmedRow(5), bottom);
  for (int row = 1; row <= 5; ++row) {
    EXPECT_EQ(TrimmedRow(row).size(), 47u) << "row " << row;
    EXPECT_EQ(ScreenAt(1, row).Attr, 0x0E) << "bright yellow on black, row " << row;
    EXPECT_EQ(ScreenAt(47, row).Attr, 0x0E) << "row " << row;
  }
}

TEST_F(ProgramFlow, BannerWithoutAnsiIsLightGrey) {
  ShowBanner();
  EXPECT_EQ(TrimmedRow(1).size(), 47u);
  EXPECT_EQ(ScreenAt(1, 1).Attr, 0x07);
}

TEST_F(ProgramFlow, MissingQuestionFileInLocalModeShowsOneLine) {
  EXPECT_EQ(RunDoor({"/L"}), 1);
  EXPECT_TRUE(ScreenHas("Quibblemore data file not found!"));
  EXPECT_FALSE(ScreenHas("Returning to TORVANEX!"));
}

TEST_F(ProgramFlow, MissingQuestionFileOutsideLocalModeAlsoSaysReturning) {
  EXPECT_EQ(RunDoor({}), 1);
  EXPECT_TRUE(ScreenHas("Quibblemore data file not found!"));
  EXPECT_TRUE(ScreenHas("Returning to TORVANEX!"));
}

TEST_F(ProgramFlow, QuestionFileWithoutAWholeRecordIsRefused) {
  fixture::WriteBytes("ZORBELIX.DAT", std::string(246, 'x'));
  EXPECT_EQ(RunDoor({"/L"}), 1);
  EXPECT_TRUE(ScreenHas("Quibblemore data file not found!"));
  EXPECT_TRUE(ScreenHas("ZORBELIX.DAT holds no questions."));
}

TEST_F(ProgramFlow, NoDropFileWithoutLocalShowsUsageInLightGrey) {
  fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')});
  EXPECT_EQ(RunDoor({}), 1);
  std::vector<std::string> rows = TrimmedRows();
  auto at = std::find(rows.begin(), rows.end(), "QXDOORS.DAT not found!");
  ASSERT_NE(at, rows.end());
  int row = static_cast<int>(at - rows.begin()) + 1;
  EXPECT_EQ(TrimmedRow(row + 1), "Halting!!!");
  EXPECT_EQ(TrimmedRow(row + 2), "Local Usage:");
  EXPECT_EQ(TrimmedRow(row + 3), "ZORBELIX /L /D15 /P C:\\QX\\DISPLAY\\DORBUL1");
  EXPECT_EQ(ScreenAt(1, row).Attr, 0x07);
}

TEST_F(ProgramFlow, LocalGameEndsWithClosingMessagesAndCleanScreen) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("What is two and two?", "\\", {"3", "4", "5", "6"}, '2')});
  int64_t now = ClockMonotonicMs();
  PushKeysAt(now + 3000, "n");  // the ANSI question
  PushKeysAt(now + 8000, "q");  // the first answer prompt
  EXPECT_EQ(RunDoor({"/L"}), 0);
  EXPECT_TRUE(ScreenHas("Thank you for playing Quibblemore!"));
  EXPECT_FALSE(ScreenHas("Returning to TORVANEX.  Please stand by..."));
  EXPECT_FALSE(ScreenHas("Try again when you have time to play the game!"));
  EXPECT_FALSE(ScreenHas("You have used all your allotted time!"));
  // The exit handler: row 25 blank, cursor at 1,24, light grey on black.
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(TextAttribute(), 0x07);
}

TEST_F(ProgramFlow, LocalKeysAtTheirEndTimeOutTheAnsiQuestionAndQuit) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("What is two and two?", "\\", {"3", "4", "5", "6"}, '2')});
  EndKeyboardInput();
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(RunDoor({"/L"}), 0);
  // Neither the 45 seconds of the ANSI question nor the 10 of the answer.
  EXPECT_LT(ClockMonotonicMs() - start, 2000);
  EXPECT_FALSE(DoorState.CallerHasAnsi);
  EXPECT_TRUE(DoorState.QuitRequested);
  EXPECT_EQ(DoorState.TimeoutRun, 0);
  EXPECT_EQ(DoorState.WrongCount, 0);
  EXPECT_TRUE(ScreenHas("Thank you for playing Quibblemore!"));
}

TEST_F(ProgramFlow, StatusLineShowsTheLocalUser) {
  fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')});
  // Stop at the ANSI question with Shift+F1, while the status line stands.
  PushKeysAt(ClockMonotonicMs() + 3000, std::string("\0\x54", 2));
  EXPECT_EQ(RunDoor({"/L"}), 1);
  EXPECT_EQ(DoorState.CallerName.str(), "Local Usage");
  EXPECT_EQ(DoorState.SecurityLevel, 10);
  EXPECT_EQ(DoorState.TimeLimitMinutes, 20);
}

TEST_F(ProgramFlow, ThirteenTimeOutsSayTryAgain) {
  fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')});
  PushKeysAt(ClockMonotonicMs() + 2000, "n");
  EXPECT_EQ(RunDoor({"/L", "/D0"}), 0);
  EXPECT_EQ(DoorState.TimeoutRun, 13);
  EXPECT_EQ(DoorState.WrongCount, 13);
  EXPECT_TRUE(ScreenHas("Try again when you have time to play the game!"));
}

TEST_F(ProgramFlow, NoTimeLeftSaysAllottedTimeUsed) {
  fixture::WriteQuestions({fixture::MakeQuestion("Q", "\\", {"a", "b", "c", "d"}, '1')});
  fixture::WriteBytes("ZORBELIX.LMT", "10,2\r\n");
  PushKeysAt(ClockMonotonicMs() + 2000, "n");
  EXPECT_EQ(RunDoor({"/L"}), 0);
  EXPECT_EQ(DoorState.RightCount + DoorState.WrongCount, 0);
  EXPECT_TRUE(ScreenHas("You have used all your allotted time!"));
}

TEST_F(ProgramFlow, FatalIoErrorNamesOperationFileAndCode) {
  InstallExitHandler();
  EXPECT_EQ(ExitCodeOf([] { FatalIoError("reading", "ZORBELIX.LMT", 5); }), 5);
  EXPECT_TRUE(ScreenHas("I/O error 5 (reading ZORBELIX.LMT)"));
}

TEST_F(ProgramFlow, ExitHandlerRunsOnEveryHaltAndRestoresTheScreen) {
  ConsoleWindow(1, 25, 80, 25);
  SetTextColour(15);
  SetBackground(1);
  ConsoleClearWindow();
  ConsoleWrite("User:");
  ConsoleWindow(1, 1, 80, 24);
  InstallExitHandler();
  EXPECT_EQ(ExitCodeOf([] { Halt(3); }), 3);
  EXPECT_EQ(TrimmedRow(25), "");
  EXPECT_EQ(CursorRow(), 24);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(TextAttribute(), 0x07);
  EXPECT_EQ(ExitProc, nullptr) << "the hook before it is back in place";
}

TEST_F(ProgramFlow, MoreThan32767RecordsUsesTheFirst32767) {
  fixture::WriteQuestions({fixture::MakeQuestion("Only", "\\", {"a", "b", "c", "d"}, '1')});
  std::filesystem::resize_file("ZORBELIX.DAT", 32768ull * QuestionRecordSize);
  PushKeysAt(ClockMonotonicMs() + 2000, std::string("\0\x54", 2));
  EXPECT_EQ(RunDoor({"/L"}), 1);
  EXPECT_EQ(DoorState.LastQuestionIndex, 32766);
}

TEST(Information, HelpAndVersionAnswerWhereverTheyStand) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string starts_with;  // empty: not answered
  } rows[] = {
      {"Help", {"--help"}, "Usage: zorbelix [OPTION...] [/L] [/Dseconds] [/P display-path]\n"},
      {"ShortHelp", {"-h"}, "Usage: zorbelix"},
      {"Version", {"--version"}, "zorbelix "},
      {"HelpAmongOthers", {"/D5", "-n", "2", "--help"}, "Usage: zorbelix"},
      {"FirstAskedWins", {"--version", "--help"}, "zorbelix "},
      {"None", {}, ""},
      {"AnOptionsValue", {"-d", "--help"}, ""},
      {"TheDisplayPath", {"/P", "--version"}, ""},
      {"DosSwitch", {"/L"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SplitCommandLine split = SplitOptions(row.arguments);
    ASSERT_EQ(split.Problem, "");
    std::ostringstream out;
    EXPECT_EQ(AnswerInformationRequest(split.Options, out), !row.starts_with.empty());
    EXPECT_EQ(out.str().rfind(row.starts_with, 0), 0u) << out.str();
    if (row.starts_with.empty()) {
      EXPECT_EQ(out.str(), "");
    }
  }
  std::ostringstream version;
  AnswerInformationRequest(SplitOptions({"--version"}).Options, version);
  EXPECT_TRUE(std::regex_match(version.str(), std::regex("zorbelix [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.str();
}

TEST_F(ProgramFlow, HelpEndsTheDoorBeforeItLooksForItsFiles) {
  // No question file and no drop file here: a door that started would end with 1.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunDoor({"--help"}), 0);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Shift+F9"), std::string::npos);
  EXPECT_EQ(TrimmedRow(1), "") << "the screen never started";
  EXPECT_EQ(RunDoor({"/D5", "--help"}), 0) << "wherever it stands";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunDoor({"/D5", "--helps"}), 1);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("unknown option --helps"), std::string::npos) << said;
  EXPECT_NE(said.find("Usage: zorbelix"), std::string::npos) << said;
}
TEST_F(ProgramFlow, ShowConfigPrintsTheSettingsInForceAndEnds) {
  fixture::WriteBytes("site.ini", "; the BBS\n[door]\nbbs_name = Acme\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunDoor({"--show-config", "--config", "site.ini"}), 0);
  std::string shown = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(shown.find("ZORBELIX_BBS_NAME=Acme  (site.ini:3)\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ZORBELIX_SCREEN="), std::string::npos) << shown;
  EXPECT_EQ(TrimmedRow(1), "") << "the screen never started";
}

TEST_F(ProgramFlow, ASettingThatCannotBeUsedEndsTheDoorBeforeTheScreen) {
  fixture::WriteBytes("bad.ini", "[door]\nbbs_name = Acme\nsceen = plain\n");
  const struct {
    const char* name;
    std::vector<std::string> parameters;
    std::string said;
  } rows[] = {
      {"UnknownKey", {"--config", "bad.ini", "/L"}, "bad.ini:3: [door] sceen is not a setting"},
      {"MissingFile", {"--config", "gone.ini", "/L"}, "gone.ini: the config file cannot be read"},
      {"NoFileName", {"/L", "--config"}, "--config needs a value"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixture::PowerOnReset();
    ::testing::internal::CaptureStderr();
    int code = RunDoor(row.parameters);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    EXPECT_EQ(TrimmedRow(1), "");
  }
}

TEST_F(ProgramFlow, ADisplayPathOnAnUnmappedDriveStillPlaysAndTheSysopIsToldWhy) {
  fixture::WriteQuestions(
      {fixture::MakeQuestion("What is two and two?", "\\", {"3", "4", "5", "6"}, '2')});
  int64_t now = ClockMonotonicMs();
  PushKeysAt(now + 3000, "n");
  PushKeysAt(now + 8000, "q");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunDoor({"/L", "/P", "C:\\QX\\DISPLAY\\DORBUL1"}), 0);
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ScreenHas("Thank you for playing Quibblemore!"));
  EXPECT_NE(said.find("C:\\QX\\DISPLAY\\DORBUL1.BBS"), std::string::npos) << said;
  EXPECT_NE(said.find("path not found (3); drive C: is not mapped: set ZORBELIX_DRIVE_C"),
            std::string::npos)
      << said;
}

}  // namespace
