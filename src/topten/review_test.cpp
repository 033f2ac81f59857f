/*
 * Runs the top ten review on the console's screen, keyboard and virtual clock, and checks what is
 * taken from the bulletin, what the caller sees and how long the prompt waits. TimedReview drives
 * ShowTopTen in either mode and returns the virtual time it took, so a skipped prompt or a lost
 * limit shows as a number. Keys are queued beforehand for set moments, since the review returns
 * only after its wait. The midnight and abort tests repeat the run with a wrapping clock and with
 * output cut off.
 */
#include "core/door_state.h"
#include "core/seconds.h"
#include "door/output.h"
#include "game/timing.h"
#include "sharedfile/sharedfile.h"
#include "topten/topten.h"
#include "topten/topten_fixture.h"

namespace {

using topten::Bulletin;
using topten::Entry;
using topten::Padded;

class TopTenReview : public TopTenTest {
 protected:
  // Runs the review and returns the virtual milliseconds it took.
  int64_t TimedReview(ReviewMode mode) {
    int64_t start = ClockMonotonicMs();
    if (mode == ReviewMode::NewEntry) {
      // This mode writes the list in memory to the bulletins before it shows them, so it needs an
      // entry; the other mode starts from placeholders and reads the file.
      topten::SetList({{50, Entry(50, "ENTERED")}});
      ShowTopTen(ReviewMode::NewEntry);
    } else {
      ShowTopTen(ReviewMode::BeforeGame);
    }
    return ClockMonotonicMs() - start;
  }
};

// Written without the trailing blank that the review prints, because the rows it is compared with
// are trimmed.
constexpr const char* kAnsiPrompt = "     Do you want ANSI/GRAPHICS? [y/n]";
constexpr const char* kEnterPrompt = "     Press your ENTER key to continue";

// The wait ends once the whole-second clock is more than 45 seconds past its
// start: from 12:00:00.50 that is 12:00:46.00.
constexpr int64_t kTimeOutMs = 45500;

// A missing bulletin is created empty and not filled with placeholders; those stay in memory and
// on the screen until a list is written.
TEST_F(TopTenReview, FirstRunShowsPlaceholdersAndCreatesAnEmptyBulletin) {
  ShowTopTen(ReviewMode::BeforeGame);

  // Rows from the top of the screen. The first is blank because the review begins with a new line.
  // Three rows, ten entries and six closing rows make 19, where the new line after the prompt
  // leaves the cursor.
  std::vector<std::string> expected = {"", fixture::DefaultHeader, ReviewTitle};
  for (int i = 0; i < TopTenSize; ++i) expected.push_back(PlaceholderEntry);
  expected.insert(expected.end(), {"", "  You must answer at least 20 questions to",
                                   "   be eligible to be a top ten winner!", "", kAnsiPrompt, ""});
  std::vector<std::string> rows = TrimmedRows();
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
  EXPECT_EQ(CursorRow(), 19);
  ASSERT_TRUE(Exists("ZORBELIX.TOP"));
  EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), "");
  EXPECT_FALSE(Exists("ZORBELIX.CLR"));
  EXPECT_EQ(topten::ListLines(), Padded({}));
}

// The first two lines are skipped as headings and at most ten more are taken. A percentage comes
// from the first three characters and is 0 when they are no decimal number from 0 to 100, so 999,
// 101 and -1 all give 0. The line with a NUL byte is built with its length, 17, because the string
// would otherwise end at that byte.
TEST_F(TopTenReview, ReadingRules) {
  // Of these 300 characters a read keeps 255. The other 45 must be dropped with their line, or
  // they would turn up as the second entry in place of B.
  const std::string long_line = std::string(255, 'L') + std::string(45, 'M');
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> lines;  // then placeholders up to ten
    std::vector<int> percentages;    // then 0
  } rows[] = {
      {"EmptyFile", "", {}, {}},
      {"OnlyOneHeading", std::string(fixture::DefaultHeader) + "\r\n", {}, {}},
      {"OnlyTheHeadings", Bulletin({}), {}, {}},
      {"ThreeEntries",
       Bulletin({Entry(90, "A"), Entry(35, "B"), Entry(5, "C")}),
       {Entry(90, "A"), Entry(35, "B"), Entry(5, "C")},
       {90, 35, 5}},
      {"TwelveEntriesReadTen",
       Bulletin({Entry(99, "A"), Entry(98, "B"), Entry(97, "C"), Entry(96, "D"), Entry(95, "E"),
                 Entry(94, "F"), Entry(93, "G"), Entry(92, "H"), Entry(91, "I"), Entry(90, "J"),
                 Entry(89, "K"), Entry(88, "L")}),
       {Entry(99, "A"), Entry(98, "B"), Entry(97, "C"), Entry(96, "D"), Entry(95, "E"),
        Entry(94, "F"), Entry(93, "G"), Entry(92, "H"), Entry(91, "I"), Entry(90, "J")},
       {99, 98, 97, 96, 95, 94, 93, 92, 91, 90}},
      {"PercentagesFromTheFirstThreeCharacters",
       Bulletin({"ABC% LETTERS", "$10 IS NOT DECIMAL", " 42% FINE", "100% TOP", "7  BLANKS BEHIND",
                 "x", "", "999 OUT OF RANGE", " -1% NEGATIVE", "101 OVER"}),
       {"ABC% LETTERS", "$10 IS NOT DECIMAL", " 42% FINE", "100% TOP", "7  BLANKS BEHIND", "x", "",
        "999 OUT OF RANGE", " -1% NEGATIVE", "101 OVER"},
       {0, 0, 42, 100, 0, 0, 0, 0, 0, 0}},
      {"ControlBytesAreKeptOut",
       Bulletin({" 50% \x1b[2J\x1b[31mWIPE\a", std::string(" 40% NUL\0TAB\tDEL\x7f", 17)}),
       {" 50% .[2J.[31mWIPE.", " 40% NUL.TAB.DEL."},
       {50, 40}},
      {"LastLineWithoutLineEnd",
       Bulletin({Entry(60, "A")}) + Entry(40, "B"),
       {Entry(60, "A"), Entry(40, "B")},
       {60, 40}},
      {"LineOver255CharactersIsCut",
       Bulletin({long_line, Entry(40, "B")}),
       {long_line.substr(0, 255), Entry(40, "B")},
       {0, 40}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetTopTen();
    fixture::WriteBytes("ZORBELIX.TOP", row.file);
    ShowTopTen(ReviewMode::BeforeGame);
    EXPECT_EQ(topten::ListLines(), Padded(row.lines));
    for (int i = 1; i <= TopTenSize; ++i) {
      int expected =
          static_cast<std::size_t>(i) <= row.percentages.size() ? row.percentages[i - 1] : 0;
      EXPECT_EQ(TopTenList.Percentages[i], expected) << "entry " << i;
    }
    EXPECT_EQ(fixture::ReadBytes("ZORBELIX.TOP"), row.file)
        << "reading leaves the bulletin as it was";
  }
}

TEST_F(TopTenReview, ShowsTheBulletinsEntriesInGreenWithAnsi) {
  DoorState.CallerHasAnsi = true;
  fixture::WriteBytes("ZORBELIX.TOP", Bulletin({Entry(90, "A")}));
  ShowTopTen(ReviewMode::BeforeGame);
  EXPECT_EQ(ShownList(), Padded({Entry(90, "A")}));
  int row = RowWith(Entry(90, "A"));
  ASSERT_NE(row, 0);
  // The low three bits of a text attribute hold the base colour, 2 for green; the mask leaves out
  // intensity, background and blink.
  EXPECT_EQ(ScreenAt(1, row).Attr & 0x07, 2);
}

TEST_F(TopTenReview, SkippedWithoutAPromptWhenTheBulletinCanNeitherBeOpenedNorCreated) {
  DoorState.DisplayPathGiven = true;
  // This folder does not exist, so OpenPlainBulletin fails and ShowReview returns before its first
  // line of output.
  DoorState.DisplayBase = "MISSING\\DORBUL1";
  DoorState.BulletinExtension = ".BBS";
  AssignShared(TopTenText, "MISSING\\DORBUL1.BBS");
  // Would answer the ANSI question after one second if it were asked. A shorter run, an unchanged
  // CallerHasAnsi and a blank screen together show that it was not.
  PushKeysAt(ClockMonotonicMs() + 1000, "y");

  int64_t took = TimedReview(ReviewMode::BeforeGame);

  EXPECT_LT(took, 1000) << "no prompt waited";
  EXPECT_FALSE(DoorState.CallerHasAnsi);
  EXPECT_EQ(TrimmedRows(), std::vector<std::string>(ScreenRows, ""));
  EXPECT_EQ(FolderNames(), std::vector<std::string>{});
}

struct PromptCase {
  const char* name;
  ReviewMode mode;
  std::vector<std::pair<int64_t, std::string>> keys;  // milliseconds after the start, keys
  std::string type_ahead;                             // waiting before the review starts
  bool ansi_after;
  // The lower bound is included and the upper is not: with a key at 1000 the review may end from
  // 1000 up to 1999.
  int64_t ends_from, ends_before;  // virtual milliseconds after the start
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class TopTenPrompt : public TopTenReview, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(TopTenPrompt, WaitsForItsKeysAtMostFortyFiveSeconds) {
  const PromptCase& c = GetParam();
  int64_t start = ClockMonotonicMs();
  for (const auto& [at, keys] : c.keys) PushKeysAt(start + at, keys);
  // These keys are waiting before the prompt appears. WaitForKey flushes them first, so forty of
  // them do not answer the question and the wait runs to its limit.
  PushKeys(c.type_ahead);
  // Ends a wait that has lost its limit, so that the fault shows as a time.
  PushKeysAt(start + 120000, c.mode == ReviewMode::NewEntry ? "\r" : "n");

  int64_t took = TimedReview(c.mode);

  EXPECT_GE(took, c.ends_from);
  EXPECT_LT(took, c.ends_before);
  EXPECT_EQ(DoorState.CallerHasAnsi, c.ansi_after);
  EXPECT_NE(RowWith(c.mode == ReviewMode::NewEntry ? kEnterPrompt : kAnsiPrompt), 0);
}

// Whole seconds are counted from a start at 12:00:00.50. A key at 45000 comes at 12:00:45.50,
// which is 45 seconds and not yet more, so it is taken; one at 46000 comes after the wait has
// ended at 45500. A key outside the accepted set neither ends the wait nor extends it: after an x
// at 1000 the limit is still 45500. The Enter prompt ignores y and n, which the ANSI question
// accepts in either case.
INSTANTIATE_TEST_SUITE_P(
    TopTen, TopTenPrompt,
    ::testing::Values(
        PromptCase{"AnsiLowerY", ReviewMode::BeforeGame, {{1000, "y"}}, "", true, 1000, 2000},
        PromptCase{"AnsiUpperY", ReviewMode::BeforeGame, {{1000, "Y"}}, "", true, 1000, 2000},
        PromptCase{"AnsiN", ReviewMode::BeforeGame, {{1000, "n"}}, "", false, 1000, 2000},
        PromptCase{"AnsiEnter", ReviewMode::BeforeGame, {{1000, "\r"}}, "", false, 1000, 2000},
        PromptCase{"AnsiOtherKeysIgnored",
                   ReviewMode::BeforeGame,
                   {{1000, "x"}, {2000, " "}, {3000, "1"}, {10000, "y"}},
                   "",
                   true,
                   10000,
                   11000},
        PromptCase{"AnsiOtherKeyThenSilence",
                   ReviewMode::BeforeGame,
                   {{1000, "x"}},
                   "",
                   false,
                   kTimeOutMs,
                   kTimeOutMs + 1000},
        PromptCase{
            "AnsiNoKey", ReviewMode::BeforeGame, {}, "", false, kTimeOutMs, kTimeOutMs + 1000},
        PromptCase{"AnsiYInTheLastSecond",
                   ReviewMode::BeforeGame,
                   {{45000, "y"}},
                   "",
                   true,
                   45000,
                   kTimeOutMs},
        PromptCase{"AnsiYAfterTheLimit",
                   ReviewMode::BeforeGame,
                   {{46000, "y"}},
                   "",
                   false,
                   kTimeOutMs,
                   kTimeOutMs + 1000},
        PromptCase{"AnsiTypeAheadDropped",
                   ReviewMode::BeforeGame,
                   {},
                   std::string(40, 'y'),
                   false,
                   kTimeOutMs,
                   kTimeOutMs + 1000},
        PromptCase{"EnterPromptEnter", ReviewMode::NewEntry, {{5000, "\r"}}, "", false, 5000, 6000},
        PromptCase{"EnterPromptOtherKeysIgnored",
                   ReviewMode::NewEntry,
                   {{1000, "y"}, {2000, "n"}, {3000, " "}, {4000, "x"}},
                   "",
                   false,
                   kTimeOutMs,
                   kTimeOutMs + 1000},
        PromptCase{"EnterPromptEnterAfterOtherKeys",
                   ReviewMode::NewEntry,
                   {{1000, "y"}, {8000, "\r"}},
                   "",
                   false,
                   8000,
                   9000},
        PromptCase{"EnterPromptNoKey",
                   ReviewMode::NewEntry,
                   {},
                   "",
                   false,
                   kTimeOutMs,
                   kTimeOutMs + 1000}),
    [](const ::testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// The clock's seconds start again from 0 at midnight. A wait from 23:59:40 ends at 00:00:26, where
// a plain difference would be 26 - 86380 = -86354 and not pass 45, so ElapsedSeconds has to allow
// for the wrap.
TEST_F(TopTenReview, AWaitAcrossMidnightEndsAfterFortyFiveSeconds) {
  for (ReviewMode mode : {ReviewMode::BeforeGame, ReviewMode::NewEntry}) {
    SCOPED_TRACE(mode == ReviewMode::NewEntry ? "EnterPrompt" : "AnsiQuestion");
    ResetTopTen();
    // Built from Noon to keep its fraction of a second, on which kTimeOutMs depends.
    DosDateTime late = fixture::Noon();
    late.Hour = 23;
    late.Minute = 59;
    late.Second = 40;
    ClockUseVirtual(late);
    int32_t start_seconds = ClockSeconds();
    PushKeysAt(ClockMonotonicMs() + 120000, mode == ReviewMode::NewEntry ? "\r" : "n");

    int64_t took = TimedReview(mode);

    EXPECT_GE(took, kTimeOutMs);
    EXPECT_LT(took, kTimeOutMs + 1000);
    EXPECT_LT(ClockSeconds(), start_seconds) << "the wait did span midnight";
  }
}

// A typed space or an abort left from earlier output silences the list, new lines included, so the
// prompt lands on row 1. ResumeOutput lifts the abort just before the prompt; without it the
// caller would face a wait with nothing on the screen to explain it.
TEST_F(TopTenReview, ThePromptIsShownAfterAnAbort) {
  struct Row {
    const char* name;
    ReviewMode mode;
    bool space_typed;  // else the abort is left from earlier output
  } rows[] = {
      {"AnsiQuestionSpaceTyped", ReviewMode::BeforeGame, true},
      {"AnsiQuestionAbortedEarlier", ReviewMode::BeforeGame, false},
      {"EnterPromptSpaceTyped", ReviewMode::NewEntry, true},
      {"EnterPromptAbortedEarlier", ReviewMode::NewEntry, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResetConsole();
    ConsoleWindow(1, 1, 80, 24);
    if (row.space_typed)
      PushKeys(" ");
    else
      DoorState.OutputAborted = true;

    TimedReview(row.mode);

    EXPECT_EQ(RowWith(fixture::DefaultHeader), 0) << "the list was aborted";
    EXPECT_EQ(TrimmedRow(1), row.mode == ReviewMode::NewEntry ? kEnterPrompt : kAnsiPrompt);
    EXPECT_FALSE(DoorState.OutputAborted);
  }
}

}  // namespace
