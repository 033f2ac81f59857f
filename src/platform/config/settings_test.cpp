#include "platform/config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/config/config.h"
#include "scratch_folder.h"

namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfig();
    ResetSettings();
    RegisterPlatformSettings();
  }
  void TearDown() override {
    ResetSettings();
    ResetConfig();
  }

  // Loads with this file text (none when empty), environment and command line.
  SettingsResult Load(const std::string& file_text, std::vector<std::string> environment,
                      std::vector<std::pair<std::string, std::string>> command_line = {}) {
    environment_ = std::move(environment);
    SettingsInput input;
    input.Environment = &environment_;
    input.CommandLine = std::move(command_line);
    input.DefaultFile = folder_.Path("no-such.ini");
    if (!file_text.empty()) {
      folder_.Write("zorbelix.ini", file_text);
      input.ConfigFile = folder_.Path("zorbelix.ini");
    }
    return LoadSettings(input);
  }
  std::string File() const { return folder_.Path("zorbelix.ini"); }

  ScratchFolder folder_{"zorbelix-settings"};
  std::vector<std::string> environment_;
};

TEST_F(Settings, TheCommandLineThenTheEnvironmentThenTheFileThenTheDefault) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> environment;
    std::vector<std::pair<std::string, std::string>> command_line;
    ScreenSetting screen;
    SettingSource source;
  } rows[] = {
      {"NothingGiven", "", {}, {}, ScreenSetting::Auto, SettingSource::Default},
      {"FileOnly", "[door]\nscreen = plain\n", {}, {}, ScreenSetting::Plain, SettingSource::File},
      {"EnvironmentOverFile",
       "[door]\nscreen = plain\n",
       {"ZORBELIX_SCREEN=none"},
       {},
       ScreenSetting::None,
       SettingSource::Environment},
      {"CommandLineOverBoth",
       "[door]\nscreen = plain\n",
       {"ZORBELIX_SCREEN=none"},
       {{"ZORBELIX_SCREEN", "terminal"}},
       ScreenSetting::Terminal,
       SettingSource::CommandLine},
      {"SectionAndKeyAnyCase",
       "[DOOR]\nScreen = none\n",
       {},
       {},
       ScreenSetting::None,
       SettingSource::File},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetConfig();
    SettingsResult r = Load(row.file, row.environment, row.command_line);
    EXPECT_EQ(r.Errors, std::vector<std::string>{});
    EXPECT_EQ(Config().Screen, row.screen);
    EXPECT_EQ(OriginOf("ZORBELIX_SCREEN").Source, row.source);
  }
}

TEST_F(Settings, EachPlaceInTheFile) {
  SettingsResult r = Load(
      "; the door's settings\n[door]\ndos_version = 3.30\n[com2]\nline = listen:2323\n"
      "uart = 8250\n[drives]\nc = " +
          folder_.Path() + "\n",
      {});
  EXPECT_EQ(r.Errors, std::vector<std::string>{});
  EXPECT_EQ(Config().DosMajor, 3);
  EXPECT_EQ(Config().DosMinor, 30);
  EXPECT_EQ(Config().ComPorts[1].Line, "listen:2323");
  EXPECT_EQ(Config().ComPorts[1].Uart, UartKind::Uart8250);
  EXPECT_EQ(Config().DriveFolders[2], folder_.Path());
  EXPECT_EQ(OriginOf("ZORBELIX_COM2").Line, 5);
  EXPECT_EQ(OriginOf("ZORBELIX_COM2").File, File());
}

TEST_F(Settings, ARowOfItsOwnSectionIsFoundThereOnly) {
  std::string taken;
  RegisterSetting(SettingRow("ZORBELIX_LEAGUE_TAG", "", "a tag", [&](const std::string& v) {
                    taken = v;
                    return std::string();
                  }).InSection("league"));
  EXPECT_EQ(FilePlaceOf("ZORBELIX_LEAGUE_TAG").Section, "league");
  EXPECT_EQ(FilePlaceOf("ZORBELIX_LEAGUE_TAG").Key, "tag");
  SettingsResult r = Load("[League]\nTag = NORTH\n", {});
  EXPECT_EQ(r.Errors, std::vector<std::string>{});
  EXPECT_EQ(taken, "NORTH");
  r = Load("[door]\nleague_tag = NORTH\n", {});
  EXPECT_EQ(r.Errors, std::vector<std::string>{File() + ":2: [door] league_tag is not a setting"});
  EXPECT_NE(SettingsMarkdownTable().find("| `ZORBELIX_LEAGUE_TAG` | `[league] tag` |"),
            std::string::npos);
}

TEST_F(Settings, WhatIsWrongIsNamedWithItsFileLineAndKey) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> environment;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  } rows[] = {
      {"UnknownKey",
       "[door]\nscreen = none\nnonsense = 1\n",
       {},
       {File() + ":3: [door] nonsense is not a setting"},
       {}},
      {"UnknownSection",
       "[modem]\nline = x\n",
       {},
       {File() + ":2: [modem] line is not a setting"},
       {}},
      {"BadValueInTheFile",
       "[door]\nscreen = sideways\n",
       {},
       {File() + ":2: [door] screen = sideways: not auto, terminal, plain or none"},
       {}},
      {"NotAKeyValueLine",
       "[door]\nscreen\n",
       {},
       {File() + ":2: not a [section] or a key = value line"},
       {}},
      // Found by fuzz_config_file: libinih read the rest of a long line as
      // a line 3 the file did not have.
      {"OverlongLine",
       "[door]\nbbs_name = " + std::string(250, 'x') + "\n",
       {},
       {File() + ":2: the line is longer than 199 characters"},
       {}},
      {"OverlongLineEndingInCrLf",
       "[door]\r\n; " + std::string(197, '-') + "\r\nscreen = none\r\n; " + std::string(198, '-') +
           "\r\n",
       {},
       {File() + ":4: the line is longer than 199 characters"},
       {}},
      {"BadLookInTheEnvironmentWarns",
       "",
       {"ZORBELIX_SCREEN=sideways"},
       {},
       {"ZORBELIX_SCREEN=sideways is not understood (not auto, terminal, plain or none); using the "
        "default."}},
      {"BadLineInTheEnvironmentEnds",
       "",
       {"ZORBELIX_COM1=modem:1"},
       {"ZORBELIX_COM1=modem:1 cannot be used: "},
       {}},
      {"MissingDriveFolderEnds",
       "",
       {"ZORBELIX_DRIVE_C=/no/such/folder"},
       {"ZORBELIX_DRIVE_C=/no/such/folder cannot be used: no such folder."},
       {}},
      {"UnknownVariableWarns",
       "",
       {"ZORBELIX_BBS_NAME_X=1", "ZORBELIX_CONFIG=", "HOME=/root"},
       {},
       {"ZORBELIX_BBS_NAME_X is not a setting of this door; it is ignored."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetConfig();
    SettingsResult r = Load(row.file, row.environment);
    ASSERT_EQ(r.Errors.size(), row.errors.size()) << (r.Errors.empty() ? "" : r.Errors[0]);
    for (std::size_t i = 0; i < row.errors.size(); ++i)
      EXPECT_EQ(r.Errors[i].rfind(row.errors[i], 0), 0u) << r.Errors[i];
    EXPECT_EQ(r.Warnings, row.warnings);
  }
  EXPECT_EQ(Config().Screen, ScreenSetting::Auto) << "a warning keeps the default";
}

TEST_F(Settings, TheConfigFileNamedMustBeThereTheDefaultOneMayNot) {
  SettingsInput input;
  std::vector<std::string> environment;
  input.Environment = &environment;
  input.DefaultFile = folder_.Path("absent.ini");
  EXPECT_EQ(LoadSettings(input).Errors, std::vector<std::string>{});

  input.ConfigFile = folder_.Path("absent.ini");
  EXPECT_EQ(
      LoadSettings(input).Errors,
      std::vector<std::string>{folder_.Path("absent.ini") + ": the config file cannot be read"});

  input.ConfigFile.reset();
  environment = {"ZORBELIX_CONFIG=" + folder_.Path("gone.ini")};
  EXPECT_EQ(LoadSettings(input).Errors.size(), 1u) << "a file the environment names is read too";

  folder_.Write("site.ini", "[door]\nscreen = plain\n");
  environment = {};
  input.DefaultFile = folder_.Path("site.ini");
  SettingsResult r = LoadSettings(input);
  EXPECT_EQ(r.ConfigFile, folder_.Path("site.ini"));
  EXPECT_EQ(Config().Screen, ScreenSetting::Plain);
}

// A FIFO without a writer held the door in open(), /dev/zero in reading
// for ever, and a folder read as an empty file: each is an error naming it.
TEST_F(Settings, AConfigFileThatIsNotAFileIsAnError) {
  mkdir(folder_.Path("folder.ini").c_str(), 0755);
  ASSERT_EQ(mkfifo(folder_.Path("fifo.ini").c_str(), 0666), 0);
  struct Case {
    const char* Row;
    std::string Path;
    const char* Kind;
  };
  const Case cases[] = {
      {"folder", folder_.Path("folder.ini"), "a folder"},
      {"FIFO", folder_.Path("fifo.ini"), "a FIFO"},
      {"device", "/dev/zero", "a device"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {c.Path + ": the config file cannot be read: it is " +
                                         c.Kind + ", not a file"};
    // In a child: a read that never ends ends there, not here.
    int code = RunInChild([&] {
      SettingsInput input;
      std::vector<std::string> environment;
      input.Environment = &environment;
      input.ConfigFile = c.Path;
      return LoadSettings(input).Errors == expected ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << c.Row;
  }
}

TEST_F(Settings, ShowConfigSaysEachValueAndWhereItCameFrom) {
  Load("[door]\nscreen = plain\n", {"ZORBELIX_COM1=stdio"});
  std::ostringstream out;
  PrintSettingsInForce(out);
  std::string text = out.str();
  for (const std::string& line : {"ZORBELIX_SCREEN=plain  (" + File() + ":2)",
                                  std::string("ZORBELIX_COM1=stdio  (environment)"),
                                  std::string("ZORBELIX_DOS_VERSION=5.0  (default)"),
                                  std::string("ZORBELIX_COM2=  (default)")})
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("ZORBELIX_DRIVE_"), std::string::npos) << "unmapped drives are left out";
}

TEST(FilePlace, EachNameHasItsSectionAndKey) {
  const struct {
    const char* name;
    const char* section;
    const char* key;
  } rows[] = {
      {"ZORBELIX_BBS_NAME", "door", "bbs_name"},
      {"ZORBELIX_COM1", "com1", "line"},
      {"ZORBELIX_COM4_UART", "com4", "uart"},
      {"ZORBELIX_COM12", "com12", "line"},
      {"ZORBELIX_DRIVE_C", "drives", "C"},
      // Names of no port or drive are the door's own.
      {"ZORBELIX_COM", "door", "com"},
      {"ZORBELIX_COM_UART", "door", "com_uart"},
      {"ZORBELIX_COM1_UARTS", "door", "com1_uarts"},
      {"ZORBELIX_COM1X", "door", "com1x"},
      {"ZORBELIX_DRIVE_c", "door", "drive_c"},
      {"ZORBELIX_DRIVE_CD", "door", "drive_cd"},
      {"ZORBELIX_DRIVE_", "door", "drive_"},
      {"OTHER_COM1", "door", "other_com1"},
  };
  for (const auto& row : rows) {
    FilePlace place = FilePlaceOf(row.name);
    EXPECT_EQ(place.Section, row.section) << row.name;
    EXPECT_EQ(place.Key, row.key) << row.name;
  }
}

TEST_F(Settings, EveryDefaultIsAValueTheRowTakes) {
  for (const SettingRow& row : SettingRows()) {
    if (row.Default.empty()) continue;
    EXPECT_EQ(row.Apply(row.Default), "") << row.Name;
  }
}

}  // namespace
