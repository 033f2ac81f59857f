/*
 * Checks which path FindDataFiles picks for each file as the question, limit and bulletin files
 * are spread over the current folder and a data folder. Each table row builds both folders afresh,
 * sets the data folder, and compares the three names returned.
 */
#include "app/data_folder.h"

#include <filesystem>

#include "app/app_fixture.h"
#include "app/settings.h"

namespace {

class DataFiles : public DoorRunFixture {};

TEST_F(DataFiles, EachFileHereFirstThenInTheDataFolder) {
  // The expected names are relative, as the door would open them. The last row needs the share
  // folder beside the test program to hold no question file, since that place is searched too.
  const struct {
    const char* name;
    std::vector<std::string> here, there;  // the files in each folder
    bool data_folder_set;
    std::string questions, limits, bulletins;
  } rows[] = {
      {"NoDataFolder", {}, {}, false, "ZORBELIX.DAT", "ZORBELIX.LMT", "ZORBELIX"},
      {"AllHere",
       {"ZORBELIX.DAT", "ZORBELIX.LMT", "ZORBELIX.TOP"},
       {"ZORBELIX.DAT"},
       true,
       "ZORBELIX.DAT",
       "ZORBELIX.LMT",
       "ZORBELIX"},
      {"AllThere",
       {},
       {"ZORBELIX.DAT", "ZORBELIX.LMT", "ZORBELIX.TOP"},
       true,
       "data/ZORBELIX.DAT",
       "data/ZORBELIX.LMT",
       "data/ZORBELIX"},
      {"QuestionsHereTheRestThere",
       {"ZORBELIX.DAT"},
       {"ZORBELIX.LMT", "ZORBELIX.TOP"},
       true,
       "ZORBELIX.DAT",
       "data/ZORBELIX.LMT",
       "data/ZORBELIX"},
      {"BulletinHereWins",
       {"ZORBELIX.TOP"},
       {"ZORBELIX.DAT", "ZORBELIX.TOP"},
       true,
       "data/ZORBELIX.DAT",
       "data/ZORBELIX.LMT",
       "ZORBELIX"},
      {"AFirstBulletinGoesToTheDataFolder",
       {"ZORBELIX.DAT"},
       {},
       true,
       "ZORBELIX.DAT",
       "data/ZORBELIX.LMT",
       "data/ZORBELIX"},
      {"NoQuestionsAnywhereIsReportedByItsName",
       {},
       {},
       true,
       "ZORBELIX.DAT",
       "data/ZORBELIX.LMT",
       "data/ZORBELIX"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Files left from the row before would be found first and decide this one.
    std::filesystem::remove_all("data");
    for (const char* f : {"ZORBELIX.DAT", "ZORBELIX.LMT", "ZORBELIX.TOP"}) std::remove(f);
    // Made even when it stays empty, because a data folder that is set but absent halts the door.
    std::filesystem::create_directory("data");
    // One byte will do: the search looks only for the name.
    for (const std::string& f : row.here) fixture::WriteBytes(f, "x");
    for (const std::string& f : row.there) fixture::WriteBytes("data/" + f, "x");
    DoorSettings.DataFolder = row.data_folder_set ? "data" : "";
    DataFilesRecord files = FindDataFiles();
    EXPECT_EQ(files.QuestionFile.str(), row.questions);
    EXPECT_EQ(files.LimitFile.str(), row.limits);
    EXPECT_EQ(files.BulletinBase.str(), row.bulletins);
  }
}

}  // namespace
