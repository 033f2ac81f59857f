// Every setting of the door and its platform in one table: each floor
// registers its rows, and the table drives the environment, the config file,
// --help, --show-config and the README's table, so they cannot drift.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// What a bad value of a setting in the environment does. A setting that
// decides where a caller's line or a file goes is never guessed at; one that
// only changes a look or a detail warns and keeps its default. A bad value in
// the config file or on the command line is always an error.
enum class BadValue { Error, Warning };

struct SettingRow {
  std::string Name;     // ZORBELIX_BBS_NAME; the file's place follows from it
  std::string Default;  // as a sysop would write it; empty: none
  std::string Help;     // a sentence or two, for the README and the manual
  // Checks a value and takes it; an empty result, or why not.
  std::function<std::string(const std::string& value)> Apply;
  BadValue OnBadValue = BadValue::Warning;
  // Rows shown as one line in --help and the README: the text for the
  // group ("ZORBELIX_DRIVE_A .. ZORBELIX_DRIVE_Z") and its place in the file
  // ("[drives] A .. Z"), the same on every row of it.
  std::string Group, GroupPlace;
  bool HiddenWhenUnset = false;  // --show-config leaves it out while unset
  // The file's section for a floor's own rows: ZORBELIX_LEAGUE_TAG in
  // "league" is [league] tag. Empty: [door].
  std::string Section;

  SettingRow(std::string name, std::string default_value, std::string help,
             std::function<std::string(const std::string&)> apply)
      : Name(std::move(name)),
        Default(std::move(default_value)),
        Help(std::move(help)),
        Apply(std::move(apply)) {}
  SettingRow&& Strict() && {
    OnBadValue = BadValue::Error;
    return std::move(*this);
  }
  SettingRow&& InGroup(std::string group, std::string place) && {
    Group = std::move(group);
    GroupPlace = std::move(place);
    return std::move(*this);
  }
  SettingRow&& HideWhenUnset() && {
    HiddenWhenUnset = true;
    return std::move(*this);
  }
  SettingRow&& InSection(std::string section) && {
    Section = std::move(section);
    return std::move(*this);
  }
};

// One word of a setting that takes one of a few, and what it stands for.
template <typename T>
struct SettingChoice {
  const char* Word;
  T Value;
};

// A row's Apply for such a setting: the word's value goes into `target`;
// any other word is refused with `why`, `target` left as it was.
template <typename T, std::size_t N>
std::function<std::string(const std::string&)> ApplyChoice(const SettingChoice<T> (&choices)[N],
                                                           const char* why, T& target) {
  std::array<SettingChoice<T>, N> words;
  std::copy(std::begin(choices), std::end(choices), words.begin());
  return [words, why, &target](const std::string& value) -> std::string {
    for (const SettingChoice<T>& choice : words) {
      if (value != choice.Word) continue;
      target = choice.Value;
      return {};
    }
    return why;
  };
}

// Adds rows; a row whose name is there already replaces it.
void RegisterSetting(SettingRow row);
const std::vector<SettingRow>& SettingRows();

// [door] bbs_name for ZORBELIX_BBS_NAME, [com1] line for ZORBELIX_COM1,
// [com1] uart for ZORBELIX_COM1_UART, [drives] C for ZORBELIX_DRIVE_C, and
// a row's own section for the rest of its name.
struct FilePlace {
  std::string Section, Key;
};
FilePlace FilePlaceOf(const std::string& name);

enum class SettingSource { Default, File, Environment, CommandLine };

// Where the value in force came from.
struct SettingOrigin {
  SettingSource Source = SettingSource::Default;
  std::string Value;
  std::string File;  // the config file and its line, for File
  int Line = 0;
};

struct SettingsInput {
  // --config FILE; else $ZORBELIX_CONFIG; else DefaultFile when it exists.
  std::optional<std::string> ConfigFile;
  std::string DefaultFile = "/etc/quibblemore/zorbelix.ini";
  // Settings the command line gives (--data DIR is ZORBELIX_DATA).
  std::vector<std::pair<std::string, std::string>> CommandLine;
  // The environment as NAME=VALUE texts; nullptr: the process's own.
  const std::vector<std::string>* Environment = nullptr;
};

struct SettingsResult {
  std::vector<std::string> Errors;    // each ends the door with 1
  std::vector<std::string> Warnings;  // each is said once, and the door goes on
  std::string ConfigFile;             // the file read, if any
};

// Takes every row's value from the command line, else the environment, else
// the file; a row given none keeps what its floor's reset left, which is its
// default.
SettingsResult LoadSettings(const SettingsInput& input);
const SettingOrigin& OriginOf(const std::string& name);

// "NAME=value  (where from)" for every row, in the table's order.
void PrintSettingsInForce(std::ostream& out);
// The names and defaults, wrapped, for --help.
void PrintSettingsHelp(std::ostream& out);
// The README's table of settings.
std::string SettingsMarkdownTable();

// No rows, nothing loaded; for tests.
void ResetSettings();
