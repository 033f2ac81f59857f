// The league's list: its ranking, its lines and its two bulletins beside the
// board's own.
#include "league/league_list.h"

#include "core/door_state.h"
#include "platform/config/config.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Entry;

// The number goes only into the Id, after the tag and a dash. BestTen does not look at it, so it
// can differ from the order a test expects.
LeagueEntry At(int percentage, const std::string& tag, const std::string& name, int number = 1) {
  return {tag + "-" + std::to_string(number), tag, Entry(percentage, name)};
}

// Reduces each entry to its tag and the 30 characters after the first five of its line, which
// skips the percentage: "ABC% LETTERS" becomes "LETTERS". A line shorter than five characters
// would make substr throw.
std::vector<std::string> Names(const std::vector<LeagueEntry>& list) {
  std::vector<std::string> names;
  for (const LeagueEntry& e : list) names.push_back(e.Tag + ":" + e.Line.substr(5, 30));
  return names;
}

class LeagueList : public TopTenTest {};

// The rows go through the sort keys in turn: percentage, tag, then incoming order. In the third
// row SECOND comes in ahead of FIRST although its number is higher, so a sort that fell back on
// the Id or the name would fail it.
TEST_F(LeagueList, RankedByPercentageThenTagThenTheBoardsOwnOrder) {
  struct Row {
    const char* name;
    std::vector<LeagueEntry> entries;
    std::vector<LeagueEntry> expected;
  } rows[] = {
      {"ByPercentage",
       {At(40, "SOUTH", "S1"), At(90, "NORTH", "N1"), At(60, "SOUTH", "S2")},
       {At(90, "NORTH", "N1"), At(60, "SOUTH", "S2"), At(40, "SOUTH", "S1")}},
      {"EqualByTagWhicheverListCameFirst",
       {At(50, "SOUTH", "S1"), At(50, "NORTH", "N1")},
       {At(50, "NORTH", "N1"), At(50, "SOUTH", "S1")}},
      {"EqualOnOneBoardKeepItsOrder",
       {At(50, "NORTH", "SECOND", 2), At(50, "NORTH", "FIRST", 1), At(50, "EAST", "E")},
       {At(50, "EAST", "E"), At(50, "NORTH", "SECOND", 2), At(50, "NORTH", "FIRST", 1)}},
      {"ALineWithoutAPercentageCountsAsNone",
       {{"NORTH-1", "NORTH", "ABC% LETTERS"}, At(1, "SOUTH", "S1")},
       {At(1, "SOUTH", "S1"), {"NORTH-1", "NORTH", "ABC% LETTERS"}}},
  };
  // Only tags and names are compared, so the names in a row have to differ wherever their order
  // matters.
  for (const Row& row : rows)
    EXPECT_EQ(Names(BestTen(row.entries)), Names(row.expected)) << row.name;

  // Twelve entries of 0 to 11 percent, lowest first: the ten kept run from 11 down to 2, and P0
  // and P1 drop out.
  std::vector<LeagueEntry> many;
  for (int i = 0; i < 12; ++i)
    many.push_back(At(i, i % 2 ? "ODD" : "EVEN", "P" + std::to_string(i)));
  std::vector<LeagueEntry> best = BestTen(many);
  ASSERT_EQ(best.size(), 10u) << "the best ten only";
  EXPECT_EQ(best.front().Line, Entry(11, "P11"));
  EXPECT_EQ(best.back().Line, Entry(2, "P2"));
}

TEST_F(LeagueList, ALineNamesItsBoardWithin79Columns) {
  EXPECT_EQ(LeagueLine(At(85, "NORTH", "JOHN DOE")).str(), Entry(85, "JOHN DOE") + "  NORTH");
  // The longest case: 120 characters are cut to 69, and with two blanks and a tag of eight the
  // line comes to exactly 79.
  PString longest = LeagueLine({"ABCDEFGH-1", "ABCDEFGH", std::string(120, 'X')});
  EXPECT_EQ(longest.size(), 79u);
  EXPECT_EQ(longest.str(), std::string(69, 'X') + "  ABCDEFGH");
  // Each control character turns into one dot, so the line keeps its length and a board's entry
  // cannot send an escape sequence to the caller's screen.
  EXPECT_EQ(LeagueLine({"N-1", "N", " 50% BELL\x07 AND ESC\x1b"}).str(), " 50% BELL. AND ESC.  N");
}

TEST_F(LeagueList, TheBulletinsStandBesideTheBoardsOwn) {
  struct Row {
    const char* name;
    const char* base;
    const char* extension;
    const char* plain;
    const char* colour;
  } rows[] = {
      {"TheDoorsOwnNames", "ZORBELIX", ".TOP", "ZXLEAGUE.TOP", "ZXLEAGUE.CLR"},
      {"InTheDataFolder", "/var/lib/quibblemore/ZORBELIX", ".TOP",
       "/var/lib/quibblemore/ZXLEAGUE.TOP", "/var/lib/quibblemore/ZXLEAGUE.CLR"},
      {"BesideADisplayPath", "C:\\QX\\DISPLAY\\DORBUL1", ".BBS", "C:\\QX\\DISPLAY\\ZXLEAGUE.BBS",
       "C:\\QX\\DISPLAY\\ZXLEAGUE.CLR"},
  };
  // No reset is needed between rows, since the names are derived from DoorState anew at each call.
  // The colour extension stays .CLR whatever the plain one is.
  for (const Row& row : rows) {
    DoorState.DisplayBase = row.base;
    DoorState.BulletinExtension = row.extension;
    EXPECT_EQ(LeaguePlainBulletinName().str(), row.plain) << row.name;
    EXPECT_EQ(LeagueColourBulletinName().str(), row.colour) << row.name;
  }
}

TEST_F(LeagueList, BothBulletinsAreWrittenAndReadBack) {
  // The board's own bulletin is put in the same folder first, so that the check of its bytes after
  // the write can show it was left alone.
  fixture::WriteBytes("ZORBELIX.TOP", "the board's own");
  std::vector<LeagueEntry> list = {At(90, "NORTH", "ALPHA"), At(35, "SOUTH", "BETA")};
  EXPECT_EQ(WriteLeagueBulletins(list, "Sea").str(), "");
  std::string expected = std::string(fixture::DefaultHeader) +
                         "\r\n             - League Top Ten: Sea -\r\n" + Entry(90, "ALPHA") +
                         "  NORTH\r\n" + Entry(35, "BETA") + "  SOUTH\r\n";
  // Two entries leave eight of the ten places to the placeholder.
  for (int i = 0; i < 8; ++i) expected += std::string(PlaceholderEntry) + "\r\n";
  EXPECT_EQ(fixture::ReadBytes("ZXLEAGUE.TOP"), expected);
  // Looks just for one ANSI colour sequence, as a sign that this file was written in colour.
  EXPECT_NE(fixture::ReadBytes("ZXLEAGUE.CLR").find("\x1b[0;40m"), std::string::npos);
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), "the board's own");

  PString title, lines[TopTenSize + 1];
  EXPECT_EQ(ReadLeagueBulletin(title, lines), 0);
  EXPECT_EQ(title.str(), "             - League Top Ten: Sea -");
  // Lines count from 1, so the second entry is lines[2] and the first open place lines[3].
  EXPECT_EQ(lines[2].str(), Entry(35, "BETA") + "  SOUTH");
  EXPECT_EQ(lines[3].str(), PlaceholderEntry);
}

TEST_F(LeagueList, AFolderThatCannotTakeThemIsSaid) {
  // The folder NONE does not exist, so the plain bulletin fails with DOS error 3, and the returned
  // text must give both the words and the number.
  DoorState.DisplayBase = "NONE\\ZORBELIX";
  PString why = WriteLeagueBulletins({At(90, "NORTH", "ALPHA")}, "Sea");
  EXPECT_NE(why.view().find("cannot be written: path not found (3)"), std::string_view::npos)
      << why.str();
}

}  // namespace
