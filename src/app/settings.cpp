#include "app/settings.h"

#include "core/bbs_name.h"
#include "core/door_state.h"
#include "platform/config/config.h"

DoorSettingsRecord DoorSettings;

namespace {
constexpr long kMostGuestMinutes = 1440;
constexpr std::size_t kMostFolder = 200;

std::string Refused(const char* name, const std::string& value, const std::string& why) {
  return std::string(name) + "=" + value + " cannot be used: " + why + ".";
}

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

std::string LoadDoorSettings(const DoorOptions& options) {
  DoorSettingsRecord& s = DoorSettings;
  s = DoorSettingsRecord{};
  if (std::optional<std::string> name = EnvironmentSetting("ZORBELIX_BBS_NAME")) {
    if (std::string why = BbsNameProblem(*name); !why.empty())
      return Refused("ZORBELIX_BBS_NAME", *name, why);
    DoorState.BbsName = PString(*name);
  }
  if (std::optional<std::string> v = EnvironmentSetting("ZORBELIX_NAME_FROM")) {
    if (*v == "alias")
      s.NamesFrom = NameSource::Alias;
    else if (*v == "real")
      s.NamesFrom = NameSource::Real;
    else
      return Refused("ZORBELIX_NAME_FROM", *v, "use alias or real");
  }
  if (std::optional<std::string> v = EnvironmentSetting("ZORBELIX_TIME_UNIT")) {
    if (*v == "auto")
      s.TimeLeftUnit = TimeUnit::Auto;
    else if (*v == "minutes")
      s.TimeLeftUnit = TimeUnit::Minutes;
    else if (*v == "seconds")
      s.TimeLeftUnit = TimeUnit::Seconds;
    else
      return Refused("ZORBELIX_TIME_UNIT", *v, "use auto, minutes or seconds");
  }
  if (std::optional<std::string> v = EnvironmentSetting("ZORBELIX_GUEST_MINUTES")) {
    long minutes = 0;
    if (!Minutes(*v, minutes)) return Refused("ZORBELIX_GUEST_MINUTES", *v, "use 1 to 1440");
    s.GuestMinutes = static_cast<int16_t>(minutes);
  }
  if (std::optional<std::string> v = EnvironmentSetting("ZORBELIX_LOG")) {
    if (*v == "stderr")
      s.Log = LogChoice::StandardError;
    else if (*v == "syslog")
      s.Log = LogChoice::Syslog;
    else if (*v == "none")
      s.Log = LogChoice::None;
    else if (v->empty())
      return Refused("ZORBELIX_LOG", *v, "use a file's path, stderr, syslog or none");
    else
      s.Log = LogChoice::File;
    s.LogPath = s.Log == LogChoice::File ? *v : std::string();
  }
  if (options.DataFolder) {
    s.DataFolder = *options.DataFolder;
    s.DataFolderOrigin = "--data " + *options.DataFolder;
  } else if (std::optional<std::string> v = EnvironmentSetting("ZORBELIX_DATA")) {
    if (v->empty() || v->size() > kMostFolder)
      return Refused("ZORBELIX_DATA", *v, "use a folder of at most 200 characters");
    s.DataFolder = *v;
    s.DataFolderOrigin = "ZORBELIX_DATA=" + *v;
  }
  return {};
}

void ResetDoorSettings() { DoorSettings = DoorSettingsRecord{}; }
