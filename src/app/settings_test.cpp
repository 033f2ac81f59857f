#include "app/settings.h"

#include "app/app_fixture.h"
#include "scoped_env.h"

namespace {

class DoorSettingsTest : public DoorRunFixture {};

// The first thing said about the settings: an error, else a warning.
std::string FirstSaid(const SettingsResult& r) {
  if (!r.Errors.empty()) return r.Errors[0];
  return r.Warnings.empty() ? "" : r.Warnings[0];
}

TEST_F(DoorSettingsTest, EachSettingWithItsCheck) {
  const std::string long_folder = "/" + std::string(200, 'a');
  const struct {
    const char* name;
    const char* variable;
    const char* value;
    std::string problem;  // empty: taken
  } rows[] = {
      {"RealName", "ZORBELIX_NAME_FROM", "real", ""},
      {"NameFromNeither", "ZORBELIX_NAME_FROM", "handle",
       "ZORBELIX_NAME_FROM=handle is not understood (use alias or real); using the default."},
      {"Seconds", "ZORBELIX_TIME_UNIT", "seconds", ""},
      {"TimeInHours", "ZORBELIX_TIME_UNIT", "hours",
       "ZORBELIX_TIME_UNIT=hours is not understood (use auto, minutes or seconds); using the "
       "default."},
      {"GuestMinutes", "ZORBELIX_GUEST_MINUTES", "45", ""},
      {"GuestMinutesZero", "ZORBELIX_GUEST_MINUTES", "0",
       "ZORBELIX_GUEST_MINUTES=0 is not understood (use 1 to 1440); using the default."},
      {"GuestMinutesPastADay", "ZORBELIX_GUEST_MINUTES", "1441",
       "ZORBELIX_GUEST_MINUTES=1441 is not understood (use 1 to 1440); using the default."},
      {"GuestMinutesWithAUnit", "ZORBELIX_GUEST_MINUTES", "30m",
       "ZORBELIX_GUEST_MINUTES=30m is not understood (use 1 to 1440); using the default."},
      {"LogFile", "ZORBELIX_LOG", "/var/log/zorbelix.log", ""},
      {"LogEmpty", "ZORBELIX_LOG", "",
       "ZORBELIX_LOG= cannot be used: use a file's path, stderr, syslog or none."},
      {"DataFolder", "ZORBELIX_DATA", "/srv/quibblemore", ""},
      {"DataFolderTooLong", "ZORBELIX_DATA", long_folder.c_str(), "ZORBELIX_DATA=/aaa"},
      {"BbsName", "ZORBELIX_BBS_NAME", "Night Owl", ""},
      {"BbsNameUnprintable", "ZORBELIX_BBS_NAME", "Night\x1bOwl",
       "ZORBELIX_BBS_NAME=Night\x1bOwl cannot be used:"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScopedEnv set(row.variable, row.value);
    std::string problem = FirstSaid(LoadDoorSettings(DoorOptions{}));
    if (row.problem.empty())
      EXPECT_EQ(problem, "");
    else
      EXPECT_EQ(problem.rfind(row.problem, 0), 0u) << problem;
  }
}

TEST_F(DoorSettingsTest, TheValuesTakenAndTheirDefaults) {
  ASSERT_EQ(FirstSaid(LoadDoorSettings(DoorOptions{})), "");
  EXPECT_EQ(DoorSettings.NamesFrom, NameSource::Alias);
  EXPECT_EQ(DoorSettings.TimeLeftUnit, TimeUnit::Auto);
  EXPECT_EQ(DoorSettings.GuestMinutes, 30);
  EXPECT_EQ(DoorSettings.Log, LogChoice::Default);
  EXPECT_EQ(DoorSettings.DataFolder, "");

  ScopedEnv names("ZORBELIX_NAME_FROM", "real");
  ScopedEnv unit("ZORBELIX_TIME_UNIT", "seconds");
  ScopedEnv guest("ZORBELIX_GUEST_MINUTES", "1440");
  ScopedEnv log("ZORBELIX_LOG", "syslog");
  ScopedEnv data("ZORBELIX_DATA", "/srv/from-env");
  DoorOptions options;
  options.DataFolder = "/srv/from-the-command-line";
  ASSERT_EQ(FirstSaid(LoadDoorSettings(options)), "");
  EXPECT_EQ(DoorSettings.NamesFrom, NameSource::Real);
  EXPECT_EQ(DoorSettings.TimeLeftUnit, TimeUnit::Seconds);
  EXPECT_EQ(DoorSettings.GuestMinutes, 1440);
  EXPECT_EQ(DoorSettings.Log, LogChoice::Syslog);
  EXPECT_EQ(DoorSettings.DataFolder, "/srv/from-the-command-line") << "--data wins";
  EXPECT_EQ(DoorSettings.DataFolderOrigin, "--data /srv/from-the-command-line");

  // Read afresh each time: nothing stays from the run before.
  ScopedEnv no_names("ZORBELIX_NAME_FROM", nullptr);
  ASSERT_EQ(FirstSaid(LoadDoorSettings(DoorOptions{})), "");
  EXPECT_EQ(DoorSettings.NamesFrom, NameSource::Alias);
  EXPECT_EQ(DoorSettings.DataFolder, "/srv/from-env");
}

}  // namespace
