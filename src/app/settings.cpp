#include "app/settings.h"

#include "core/bbs_name.h"
#include "core/door_state.h"
#include "league/league_settings.h"
#include "platform/config/config.h"
#include "platform/config/settings.h"

DoorSettingsRecord DoorSettings;

namespace {
constexpr long kMostGuestMinutes = 1440;
constexpr std::size_t kMostFolder = 200;
constexpr SettingChoice<NameSource> kNameChoices[] = {{"alias", NameSource::Alias},
                                                      {"real", NameSource::Real}};
constexpr SettingChoice<TimeUnit> kTimeUnitChoices[] = {
    {"auto", TimeUnit::Auto}, {"minutes", TimeUnit::Minutes}, {"seconds", TimeUnit::Seconds}};

bool Minutes(const std::string& text, long& value) {
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= kMostGuestMinutes;
}

}  // namespace

std::string SettingInForceText(const std::string& name) {
  const SettingOrigin& origin = OriginOf(name);
  switch (origin.Source) {
    case SettingSource::CommandLine:
      // The one setting the command line gives.
      return "--data " + origin.Value;
    case SettingSource::File: {
      FilePlace place = FilePlaceOf(name);
      return origin.File + ":" + std::to_string(origin.Line) + ": [" + place.Section + "] " +
             place.Key + " = " + origin.Value;
    }
    default:
      return name + "=" + origin.Value;
  }
}

void RegisterDoorSettings() {
  RegisterSetting(SettingRow("ZORBELIX_BBS_NAME", DefaultBbsName,
                             "the BBS's name in every text that names it (the header, the "
                             "banner, the quit prompt, the closing lines, the sysop's farewell), "
                             "1 to 40 printable characters; anything else ends the door with 1",
                             [](const std::string& v) -> std::string {
                               if (std::string why = BbsNameProblem(v); !why.empty()) return why;
                               DoorState.BbsName = PString(v);
                               return {};
                             })
                      .Strict());
  RegisterSetting(
      SettingRow("ZORBELIX_DATA", "",
                 "the folder that holds `ZORBELIX.DAT`, `ZORBELIX.LMT` and the bulletins when "
                 "they are not in the current folder (the BBS runs the door in a folder per "
                 "node; the data stays in one place); `--data DIR` on the command line",
                 [](const std::string& v) -> std::string {
                   if (v.empty() || v.size() > kMostFolder)
                     return "use a folder of at most 200 characters";
                   DoorSettings.DataFolder = v;
                   return {};
                 })
          .Strict());
  RegisterSetting(
      SettingRow("ZORBELIX_LOG", "",
                 "the sysop's log: a file's path (appended to, one line per event, nodes sharing "
                 "it line by line; a character device such as `/dev/console` too, never a FIFO "
                 "or a socket), `stderr`, `syslog` or `none`; never the caller's line. "
                 "Without it standard error when no screen is drawn and standard error is not "
                 "the caller's line",
                 [](const std::string& v) -> std::string {
                   if (v.empty()) return "use a file's path, stderr, syslog or none";
                   DoorSettings.Log = v == "stderr"   ? LogChoice::StandardError
                                      : v == "syslog" ? LogChoice::Syslog
                                      : v == "none"   ? LogChoice::None
                                                      : LogChoice::File;
                   DoorSettings.LogPath = DoorSettings.Log == LogChoice::File ? v : std::string();
                   return {};
                 })
          .Strict());
  RegisterSetting(
      SettingRow("ZORBELIX_NAME_FROM", "alias",
                 "which name of a DOOR32.SYS or DOOR.SYS is the caller's: `alias` "
                 "(the real name when the alias is empty) or `real` (the alias when "
                 "the real name is empty)",
                 ApplyChoice(kNameChoices, "use alias or real", DoorSettings.NamesFrom)));
  RegisterSetting(SettingRow(
      "ZORBELIX_TIME_UNIT", "auto",
      "how DOOR32.SYS counts the time left: `minutes`, `seconds`, or "
      "`auto` (above 1440 it is seconds, from a BBS that writes seconds, "
      "and the log says so)",
      ApplyChoice(kTimeUnitChoices, "use auto, minutes or seconds", DoorSettings.TimeLeftUnit)));
  RegisterSetting(SettingRow("ZORBELIX_GUEST_MINUTES", "30",
                             "a guest's play time (`--guest`), 1 to 1440 minutes (`ZORBELIX.LMT` "
                             "may still set it for security 10, as for every caller)",
                             [](const std::string& v) -> std::string {
                               long minutes = 0;
                               if (!Minutes(v, minutes)) return "use 1 to 1440";
                               DoorSettings.GuestMinutes = static_cast<int16_t>(minutes);
                               return {};
                             }));
  RegisterLeagueSettings();
}

SettingsResult LoadDoorSettings(const DoorOptions& options) {
  DoorSettings = DoorSettingsRecord{};
  ResetLeagueSettings();
  SettingsInput input;
  input.ConfigFile = options.ConfigFile;
  if (options.DataFolder) input.CommandLine.push_back({"ZORBELIX_DATA", *options.DataFolder});
  SettingsResult result = LoadSettings(input);
  if (!DoorSettings.DataFolder.empty())
    DoorSettings.DataFolderOrigin = SettingInForceText("ZORBELIX_DATA");
  return result;
}

void ResetDoorSettings() {
  DoorSettings = DoorSettingsRecord{};
  ResetLeagueSettings();
}
