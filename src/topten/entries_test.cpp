/*
 * Tests how a finished game's counts turn into a place in the top ten. Small tables first check
 * the steps by themselves: the percentage, the entry's text and date, the comparison with the
 * stored entries and the sort. Parameterised visits then run the whole path against bulletin files
 * on disk, with an optional write by another node between the first review and EnterTopTen. The
 * last test looks at the files from a timed callback while the closing prompt waits. Dates and
 * waits follow the fixture's virtual clock.
 */
#include <fcntl.h>

#include "door/output.h"
#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;
using topten::Padded;

class TopTenEntries : public TopTenTest {};

// The division drops the fraction: 13 of 21 is 1300 / 21 = 61.9, stored as 61. The product is
// formed first and leaves the signed 16-bit range once the right count passes 327; 400 right gives
// 40000, and the largest counts give 3276700 / 65534 = 50.
TEST_F(TopTenEntries, PercentageIsRightTimesHundredOverAllAnswersRoundedDown) {
  struct Row {
    const char* name;
    int32_t right, wrong;
    int expected;
  } rows[] = {
      {"AllWrong", 0, 20, 0},
      {"AllRight", 20, 0, 100},
      {"FourteenOfTwenty", 14, 6, 70},
      {"ThirteenOfTwenty", 13, 7, 65},
      {"OneOfTwentyOne", 1, 20, 4},
      {"ThirteenOfTwentyOne", 13, 8, 61},
      {"ProductPast16Bits", 400, 100, 80},
      {"LargestCounts", 32767, 32767, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TopTenPercentage(row.right, row.wrong), row.expected);
  }
}

// Every entry is 45 characters: 3 for the right-aligned number, 2 for the sign and blank, 30 for
// dots plus name, 2 dots and 8 for the date. The dots stand before the name, so JOHN DOE with 8
// characters gets 22 of them, while a name cut at 25 still gets 5.
TEST_F(TopTenEntries, EntryText) {
  const std::string date = "12-22-26";  // the fixture's virtual clock
  struct Row {
    const char* name;
    uint8_t percentage;
    std::string caller;
    std::string expected;
  } rows[] = {
      {"TwoDigits", 85, "John Doe", " 85% " + std::string(22, '.') + "JOHN DOE.." + date},
      {"OneDigit", 5, "Al", "  5% " + std::string(28, '.') + "AL.." + date},
      {"Hundred", 100, "Ann", "100% " + std::string(27, '.') + "ANN.." + date},
      {"EmptyName", 0, "", "  0% " + std::string(32, '.') + date},
      {"NameCutAt25", 70, "abcdefghijklmnopqrstuvwxyz0123",
       " 70% " + std::string(5, '.') + "ABCDEFGHIJKLMNOPQRSTUVWXY.." + date},
      {"OnlyAToZRaised", 42, "ab{z}`~9#\x84\xe1-x",
       " 42% " + std::string(17, '.') + "AB{Z}`~9#\x84\xe1-X.." + date},
      {"ControlBytesBecomeFullStops", 42,
       std::string("a\x1b[2J\x07\tb\x7f\x01", 10) + std::string(1, '\0'),
       " 42% " + std::string(19, '.') + "A.[2J..B....." + date},
      {"ControlByteBeyond25IsCut", 42, std::string(25, 'q') + "\x1b",
       " 42% " + std::string(5, '.') + std::string(25, 'Q') + ".." + date},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PString text = EntryText(row.percentage, PString(row.caller));
    EXPECT_EQ(text.str(), row.expected);
    EXPECT_EQ(text.size(), 45u);
  }
}

TEST_F(TopTenEntries, DateTextIsMonthDayAndTheYearsLastTwoDigits) {
  struct Row {
    const char* name;
    uint16_t year;
    uint8_t month, day;
    const char* expected;
  } rows[] = {
      {"FifthOfMarch2001", 2001, 3, 5, "03-05-01"},
      {"FifteenthOfJanuary1995", 1995, 1, 15, "01-15-95"},
      {"LastDayOf2004", 2004, 12, 31, "12-31-04"},
      {"FirstOfOctober2000", 2000, 10, 1, "10-01-00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DosDateTime when = fixture::Noon();
    when.Year = row.year;
    when.Month = row.month;
    when.Day = row.day;
    ClockUseVirtual(when);
    EXPECT_EQ(DateText().str(), row.expected);
  }
}

// The comparison is strict: with a lowest entry of 35, another 35 stays out and 36 gets in. A 0
// cannot enter even a list of placeholders, which hold 0 themselves. With 20 in third place, 21
// must get in, so the scan may not rely on the lowest being last.
TEST_F(TopTenEntries, BeatsAnyEntryOnlyWhenAStoredPercentageIsSmaller) {
  struct Row {
    const char* name;
    std::vector<int> stored;  // the rest of the ten are placeholders at 0
    uint8_t percentage;
    bool beats;
  } rows[] = {
      {"PlaceholdersAndZero", {}, 0, false},
      {"PlaceholdersAndOne", {}, 1, true},
      {"TiesTheLowest", {90, 80, 80, 70, 60, 60, 55, 50, 50, 35}, 35, false},
      {"OneAboveTheLowest", {90, 80, 80, 70, 60, 60, 55, 50, 50, 35}, 36, true},
      {"LowestInTheMiddle", {90, 80, 20, 70, 60, 60, 55, 50, 50, 35}, 21, true},
      {"FullListOfHundreds", {100, 100, 100, 100, 100, 100, 100, 100, 100, 100}, 100, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<int, std::string>> entries;
    for (int p : row.stored) entries.push_back({p, Entry(p, "X")});
    topten::SetList(entries);
    EXPECT_EQ(BeatsAnyEntry(row.percentage), row.beats);
  }
}

// SortTopTen swaps neighbours while the lower one is strictly greater, so equals keep their order.
// EnterTopTen puts a new entry in slot 10 before the sort; a 35 there, with 90, 35, 35 at the top,
// climbs to slot 4 and stops below the two that were there first.
TEST_F(TopTenEntries, SortMovesAnEntryUpOnlyPastSmallerPercentages) {
  struct Row {
    const char* name;
    std::vector<int> percentages;  // slot 1 first
    std::string expected;          // the slots' original numbers in the new order
  } rows[] = {
      {"AlreadySorted", {90, 80, 70, 60, 50, 40, 30, 20, 10, 0}, "1 2 3 4 5 6 7 8 9 10"},
      {"Reversed", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, "10 9 8 7 6 5 4 3 2 1"},
      {"EqualsKeepTheirOrder", {35, 50, 35, 50, 35, 0, 0, 0, 0, 0}, "2 4 1 3 5 6 7 8 9 10"},
      {"NewEntryBelowItsEquals", {90, 35, 35, 0, 0, 0, 0, 0, 0, 35}, "1 2 3 10 4 5 6 7 8 9"},
      {"NewEntryToTheTop", {90, 35, 35, 0, 0, 0, 0, 0, 0, 91}, "10 1 2 3 4 5 6 7 8 9"},
      {"AllEqual", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, "1 2 3 4 5 6 7 8 9 10"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int i = 1; i <= TopTenSize; ++i) {
      // The line's text is its starting slot number, so after the sort it tells where the entry
      // came from and which percentage must still stand beside it.
      TopTenList.Lines[i] = PString(std::to_string(i));
      TopTenList.Percentages[i] = static_cast<uint8_t>(row.percentages[i - 1]);
    }
    SortTopTen();
    std::string order;
    for (int i = 1; i <= TopTenSize; ++i) {
      if (i > 1) order += ' ';
      order += TopTenList.Lines[i].str();
      EXPECT_EQ(TopTenList.Percentages[i],
                row.percentages[std::stoi(TopTenList.Lines[i].str()) - 1])
          << "a percentage is moved with its line";
    }
    EXPECT_EQ(order, row.expected);
  }
}

// One visit: the review at its start, maybe another node's bulletin written
// during the game, then EnterTopTen.
struct VisitCase {
  const char* name;
  bool bulletin_at_start;
  std::vector<std::string> at_start;
  bool written_meanwhile;
  std::vector<std::string> meanwhile;
  int16_t right, wrong;
  std::string caller;
  bool enters;
  std::vector<std::string> expected;  // the entries of the plain bulletin afterwards, when entered
};

void PrintTo(const VisitCase& c, std::ostream* os) { *os << c.name; }

class TopTenVisit : public TopTenTest, public ::testing::WithParamInterface<VisitCase> {};

TEST_P(TopTenVisit, EnterTopTen) {
  const VisitCase& c = GetParam();
  if (c.bulletin_at_start) fixture::WriteBytes("ZORBELIX.TOP", Bulletin(c.at_start));
  // Loads the list as it stands at the start of the visit; a write by another node after this
  // makes the copy in memory stale.
  ShowTopTen(ReviewMode::BeforeGame);
  if (c.written_meanwhile) fixture::WriteBytes("ZORBELIX.TOP", Bulletin(c.meanwhile));
  // Taken after the other node's write, so that the comparison below shows changes made by
  // EnterTopTen alone.
  std::string before = fixture::ReadBytes("ZORBELIX.TOP");
  // The first review's notice and ANSI question would otherwise still be on the screen and be
  // found by the row searches below.
  ConsoleClearWindow();
  DoorState.RightCount = c.right;
  DoorState.WrongCount = c.wrong;
  DoorState.CallerName = c.caller;

  EnterTopTen();

  if (c.enters) {
    EXPECT_EQ(TrimmedRow(1), CongratulationText);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), Bulletin(Padded(c.expected)));
    // The colour bulletin is made by WriteTopTenFiles and not by a review before the game, so its
    // presence shows that the entry was written, and its absence in the other branch that nothing
    // was.
    EXPECT_TRUE(Exists("ZORBELIX.CLR"));
    EXPECT_EQ(RowWith("You must answer"), 0) << "the review after an entry has no notice";
    EXPECT_NE(RowWith("Press your ENTER key to continue"), 0);
    EXPECT_EQ(topten::ListLines(), Padded(c.expected));
    EXPECT_EQ(ShownList(), Padded(c.expected));
  } else {
    EXPECT_EQ(RowWith("CONGRATULATIONS"), 0);
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), before) << "the bulletin is not rewritten";
    EXPECT_FALSE(Exists("ZORBELIX.CLR"));
    EXPECT_NE(RowWith("You must answer at least 20 questions to"), 0);
    EXPECT_NE(RowWith("Do you want ANSI/GRAPHICS? [y/n]"), 0);
  }
}

// Ten real entries and no placeholder, with a lowest of 50: 50 of 100 ties and stays out, while 51
// of 100 takes the slot of J.
const std::vector<std::string> kFullList = {
    Entry(90, "A"), Entry(85, "B"), Entry(80, "C"), Entry(75, "D"), Entry(70, "E"),
    Entry(65, "F"), Entry(60, "G"), Entry(55, "H"), Entry(52, "I"), Entry(50, "J"),
};

// The last two cases depend on EnterTopTen reading the list again. In one, 50 must join the other
// node's 60 instead of overwriting it; in the other, 50 would enter the empty list seen at the
// start but only ties the lowest of the list written since.
INSTANTIATE_TEST_SUITE_P(
    TopTen, TopTenVisit,
    ::testing::Values(
        VisitCase{"BeatsOnlyPlaceholdersAndLandsBelowItsEquals",
                  true,
                  {Entry(90, "A"), Entry(35, "B"), Entry(35, "C")},
                  false,
                  {},
                  7,
                  13,
                  "new one",
                  true,
                  {Entry(90, "A"), Entry(35, "B"), Entry(35, "C"), Entry(35, "NEW ONE")}},
        VisitCase{
            "TiesTheLowestAndStaysOut", true, kFullList, false, {}, 50, 50, "new one", false, {}},
        VisitCase{
            "OnePointMoreReplacesTheLowest",
            true,
            kFullList,
            false,
            {},
            51,
            49,
            "new one",
            true,
            {Entry(90, "A"), Entry(85, "B"), Entry(80, "C"), Entry(75, "D"), Entry(70, "E"),
             Entry(65, "F"), Entry(60, "G"), Entry(55, "H"), Entry(52, "I"), Entry(51, "NEW ONE")}},
        VisitCase{
            "AllWrongOnAFreshListStaysOut", false, {}, false, {}, 0, 20, "new one", false, {}},
        VisitCase{
            "AllRightTakesTheTop",
            true,
            kFullList,
            false,
            {},
            20,
            0,
            "new one",
            true,
            {Entry(100, "NEW ONE"), Entry(90, "A"), Entry(85, "B"), Entry(80, "C"), Entry(75, "D"),
             Entry(70, "E"), Entry(65, "F"), Entry(60, "G"), Entry(55, "H"), Entry(52, "I")}},
        VisitCase{"CountsPast327",
                  false,
                  {},
                  false,
                  {},
                  400,
                  100,
                  "new one",
                  true,
                  {Entry(80, "NEW ONE")}},
        VisitCase{"AnotherNodesEntryDuringTheVisitIsKept",
                  true,
                  {Entry(90, "A")},
                  true,
                  {Entry(90, "A"), Entry(60, "OTHER NODE")},
                  10,
                  10,
                  "new one",
                  true,
                  {Entry(90, "A"), Entry(60, "OTHER NODE"), Entry(50, "NEW ONE")}},
        VisitCase{"JudgedAgainstTheListAsItIsNow",
                  false,
                  {},
                  true,
                  kFullList,
                  10,
                  10,
                  "new one",
                  false,
                  {}}),
    [](const ::testing::TestParamInfo<VisitCase>& info) { return std::string(info.param.name); });

// A caller may sit at the prompt for a long time, and a lock held meanwhile would block the other
// nodes. The check has to run during the wait, because a release that came too late would look the
// same afterwards.
TEST_F(TopTenEntries, TheLockIsFreeAndTheBulletinsWrittenWhileTheEnterPromptWaits) {
  DoorState.RightCount = 15;
  DoorState.WrongCount = 5;
  DoorState.CallerName = "Waiting Caller";
  bool checked = false;
  // Zeroed because the open file description lock commands require l_pid to be 0.
  struct flock probe {};
  std::string plain_at_prompt;
  // Runs one virtual second before the Enter key arrives, so it falls inside the wait. It just
  // records what it finds; the checks follow after EnterTopTen returns.
  AtVirtualTime(ClockMonotonicMs() + 5000, [&] {
    checked = true;
    plain_at_prompt = fixture::ReadBytes("ZORBELIX.TOP");
    // A whole-file probe from a descriptor of its own sees any lock that any
    // open of the file still holds.
    int fd = open("ZORBELIX.LCK", O_RDWR);
    // Asks whether a write lock could be placed, without placing it: the kernel sets l_type to
    // F_UNLCK if nothing conflicts, else it describes the conflicting lock. Start 0 with length 0
    // reaches to the end of the file.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // This is no lock type, so a failed open or query cannot pass for a free lock.
    if (fd < 0 || fcntl(fd, F_OFD_GETLK, &probe) != 0) probe.l_type = -1;
    if (fd >= 0) close(fd);
  });
  PushKeysAt(ClockMonotonicMs() + 6000, "\r");

  EnterTopTen();

  ASSERT_TRUE(checked) << "the prompt did not wait";
  EXPECT_EQ(probe.l_type, F_UNLCK);
  EXPECT_FALSE(BulletinsLocked());
  EXPECT_EQ(plain_at_prompt, Bulletin(Padded({Entry(75, "WAITING CALLER")})));
}

}  // namespace
