#include "game/questions.h"

#include "core/seconds.h"
#include "core/text.h"
#include "door_fixture.h"
#include "game/timing.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/machine.h"
#include "serial/serial.h"

namespace {

class QuestionLoop : public DoorFixture {
 protected:
  void SetUp() override {
    DoorFixture::SetUp();
    ConsoleWindow(1, 1, 80, 24);  // as the status line leaves it
    DoorState.HeaderLine = fixture::DefaultHeader;
    DoorState.LocalMode = true;
    DoorState.StartSeconds = ClockSeconds();
    DoorState.TimeLimitMinutes = 10;
  }

  void OpenQuestions(const std::vector<QuestionRecord>& records) {
    fixture::WriteQuestions(records);
    RecordAssign(QuestionFile, "ZORBELIX.DAT");
    RecordReset(QuestionFile, QuestionRecordSize);
    ASSERT_EQ(IOResult(), 0);
    DoorState.LastQuestionIndex = static_cast<int16_t>(records.size() - 1);
  }

  // One question: a limit of 3 minutes and an answer after 61 seconds leave
  // 2 minutes, so the game stops after it with the whole screen in view.
  void PlayOne(const QuestionRecord& q, const std::string& key) {
    OpenQuestions({q});
    DoorState.TimeLimitMinutes = 3;
    DoorState.AnswerSeconds = 100;
    if (!key.empty()) PushKeysAt(ClockMonotonicMs() + 61000, key);
    RunQuestions();
  }
};

const QuestionRecord kSample = fixture::MakeQuestion(
    "Which metal is liquid at", "room temperature?", {"Iron", "Mercury", "Tin", "Lead"}, '2');

TEST_F(QuestionLoop, QuestionScreenLineByLine) {
  PlayOne(kSample, "3");
  std::vector<std::string> expected = {
      fixture::DefaultHeader,
      "You have been playing 0 minutes with 3 remaining.",
      std::string(50, '-'),
      "RIGHT: 0" + std::string(28, ' ') + "WRONG: 0",
      std::string(50, '-'),
      "",
      "QUESTION:",
      "Which metal is liquid at",
      "room temperature?",
      "",
      "<1> Iron" + std::string(28, ' ') + "<2> Mercury",
      "<3> Tin" + std::string(29, ' ') + "<4> Lead",
      "",
      "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? 3",
      "",
      "Sorry, you are wrong!",
      "",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(TrimmedRow(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1;
  EXPECT_EQ(TrimmedRow(4).find("WRONG"), 36u) << "column 37";
}

TEST_F(QuestionLoop, AQuestionScreenAt2400BitPerSecondTakesItsBytesTimesTheCharacterTime) {
  constexpr int64_t kCharacterAt2400 = 4166667;  // 10 bits of 1/2400 s, to the nanosecond
  ScriptedLine caller;
  std::vector<int64_t> arrived;
  caller.OnSent([&arrived](uint8_t) { arrived.push_back(ClockMonotonicNs()); });
  AttachLine(1, &caller);
  DoorState.LocalMode = false;
  DoorState.RemoteMode = true;
  DoorState.ComPort = 1;
  DoorState.PortSpeed = 2400;
  StartPort();
  const int64_t t0 = ClockMonotonicNs();
  PlayOne(kSample, "3");
  const std::size_t prompt_at = caller.Sent().find("Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ");
  ASSERT_GT(prompt_at, 300u) << "the score block, the question and the answers before it";
  ASSERT_NE(prompt_at, std::string::npos);
  const std::size_t prompt_end = prompt_at + 44;
  std::size_t late = 0;
  while (late < prompt_end &&
         arrived[late] == t0 + static_cast<int64_t>(late + 1) * kCharacterAt2400)
    ++late;
  EXPECT_EQ(late, prompt_end) << "byte " << late << " of the screen came "
                              << arrived[late] - t0 - (late + 1) * kCharacterAt2400
                              << " ns off its time";
  caller.OnSent(nullptr);
  AttachLine(1, nullptr);
}

struct MarkerCase {
  const char* name;
  std::string line1;
  std::string line2;
  std::vector<std::string> rows;  // rows 8.. up to the answers
};

const std::string kAnswers12 = "<1> a" + std::string(31, ' ') + "<2> b";

class MarkerTest : public QuestionLoop, public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerTest, QuestionLinesFollowTheirMarker) {
  const MarkerCase& c = GetParam();
  PlayOne(fixture::MakeQuestion(c.line1, c.line2, {"a", "b", "c", "d"}, '1'), "q");
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    EXPECT_EQ(TrimmedRow(static_cast<int>(8 + i)), c.rows[i]) << "row " << 8 + i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkerTest,
    ::testing::Values(
        MarkerCase{"SecondHidden", "Only line", "\\ignored", {"Only line", "", kAnswers12}},
        MarkerCase{"FirstHidden", "\\", "Second", {"Second", "", kAnswers12}},
        MarkerCase{"EmptyMarker", ";whatever", "Text", {"", "Text", "", kAnswers12}},
        MarkerCase{"BothHidden", "\\", "\\", {"", kAnswers12}},
        MarkerCase{"LengthZeroShowsEmpty", "", "Text", {"", "Text", "", kAnswers12}}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

TEST_F(QuestionLoop, LengthZeroLineWithAMarkerByteBehindIsHidden) {
  QuestionRecord q = fixture::MakeQuestion("", "Text", {"a", "b", "c", "d"}, '1');
  q.QuestionLines[0][1] = '\\';  // length 0, but the marker byte says hidden
  PlayOne(q, "q");
  EXPECT_EQ(TrimmedRow(8), "Text");
}

const std::string kPrompt = "Enter Answer: [1,2,3,4,<Q>uit to TORVANEX]? ";

struct VerdictCase {
  const char* name;
  std::string key;
  const char* verdict;  // empty: no verdict
  int16_t right, wrong;
  uint8_t timeouts;
  bool quit;
};

class VerdictTest : public QuestionLoop, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(VerdictTest, CountersAndVerdict) {
  const VerdictCase& c = GetParam();
  DoorState.TimeoutRun = 5;
  PlayOne(kSample, c.key);
  std::string echo = kPrompt;
  echo += c.key.size() == 1 ? static_cast<char>(std::toupper(c.key[0])) : '\0';
  EXPECT_EQ(TrimmedRow(14), echo) << "a time-out echoes character 0";
  EXPECT_EQ(TrimmedRow(16), c.verdict);
  EXPECT_EQ(DoorState.RightCount, c.right);
  EXPECT_EQ(DoorState.WrongCount, c.wrong);
  EXPECT_EQ(DoorState.TimeoutRun, c.timeouts);
  EXPECT_EQ(DoorState.QuitRequested, c.quit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerdictTest,
    ::testing::Values(VerdictCase{"Right", "2", "You are right!", 1, 0, 0, false},
                      VerdictCase{"Wrong", "4", "Sorry, you are wrong!", 0, 1, 0, false},
                      VerdictCase{"TimedOut", "", "Timed Out!", 0, 1, 6, false},
                      VerdictCase{"QuitLower", "q", "", 0, 0, 0, true},
                      VerdictCase{"OtherKeysIgnored", "x 5", "Timed Out!", 0, 1, 6, false}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

TEST_F(QuestionLoop, EchoShowsTheAcceptedKeyUpperCased) {
  PlayOne(kSample, "q");
  EXPECT_EQ(TrimmedRow(14), kPrompt + "Q");
}

TEST_F(QuestionLoop, ThirteenTimeOutsInARowEndTheGame) {
  OpenQuestions({kSample});
  DoorState.AnswerSeconds = 0;
  DoorState.TimeoutRun = 0;
  RunQuestions();
  EXPECT_EQ(DoorState.TimeoutRun, 13);
  EXPECT_EQ(DoorState.WrongCount, 13);
  EXPECT_FALSE(DoorState.QuitRequested);
}

TEST_F(QuestionLoop, AnAnswerAfterTwelveTimeOutsStartsTheRunAgain) {
  OpenQuestions({kSample});
  DoorState.AnswerSeconds = 0;
  int64_t now = ClockMonotonicMs();
  // Twelve time-outs end as the seconds change (.5, 1.5, ... 11.5 s); then a
  // wrong answer, then quit before the next change of the second.
  PushKeysAt(now + 12200, "1");
  PushKeysAt(now + 12300, "q");
  RunQuestions();
  EXPECT_EQ(DoorState.WrongCount, 13);
  EXPECT_EQ(DoorState.TimeoutRun, 0);
  EXPECT_TRUE(DoorState.QuitRequested);
}

TEST_F(QuestionLoop, NoQuestionWithTwoMinutesLeft) {
  OpenQuestions({kSample});
  DoorState.TimeLimitMinutes = 2;
  RunQuestions();
  EXPECT_EQ(TrimmedRow(1), "");
}

TEST_F(QuestionLoop, DamagedRightAnswerNeverCountsATimeOutOrQuitAsRight) {
  QuestionRecord q = kSample;
  q.RightAnswer = 0;
  PlayOne(q, "");
  EXPECT_EQ(DoorState.RightCount, 0);
  EXPECT_EQ(TrimmedRow(16), "Timed Out!");
  ResetConsole();
  ConsoleWindow(1, 1, 80, 24);
  q.RightAnswer = 'Q';
  DoorState.StartSeconds = ClockSeconds();
  PlayOne(q, "q");
  EXPECT_EQ(DoorState.RightCount, 0);
}

// The prompt's time limit on the virtual clock, from different places in a second.
struct TimingCase {
  const char* name;
  int start_hundredths;
  int16_t seconds;
  int64_t min_ms, max_ms;
};

class AskKeyTimingTest : public QuestionLoop, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(AskKeyTimingTest, GivesUpWithinItsBounds) {
  const TimingCase& c = GetParam();
  DosDateTime t = fixture::Noon();
  t.Hundredths = static_cast<uint8_t>(c.start_hundredths);
  ClockUseVirtual(t);
  DoorState.AnswerSeconds = c.seconds;
  int64_t start = ClockMonotonicMs();
  uint8_t key = 'x';
  AskKey(key, "1234Q");
  int64_t waited = ClockMonotonicMs() - start;
  EXPECT_EQ(key, 0);
  EXPECT_GE(waited, c.min_ms);
  EXPECT_LE(waited, c.max_ms);
}

INSTANTIATE_TEST_SUITE_P(Table, AskKeyTimingTest,
                         ::testing::Values(TimingCase{"TenFromWholeSecond", 0, 10, 10000, 11000},
                                           TimingCase{"TenFromMidSecond", 50, 10, 10000, 11000},
                                           TimingCase{"TenFromLateSecond", 99, 10, 10000, 11000},
                                           TimingCase{"ZeroEndsAtTheNextSecond", 50, 0, 1, 1000},
                                           TimingCase{"NegativeEndsAtOnce", 50, -1, 0, 0}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(QuestionLoop, AskKeyDropsTypeAhead) {
  DoorState.AnswerSeconds = 2;
  PushKeys("1");
  uint8_t key;
  AskKey(key, "1234Q");
  EXPECT_EQ(key, 0);
}

TEST_F(QuestionLoop, AskKeyReturnsAKeyOutsideTheSetThatCameInTheLastPoll) {
  DoorState.AnswerSeconds = 2;
  // The key lands exactly when the clock passes the limit.
  PushKeysAt(ClockMonotonicMs() + 2500, "x");
  uint8_t key;
  AskKey(key, "1234Q");
  EXPECT_EQ(key, 'X');
}

}  // namespace

namespace {

TEST_F(QuestionLoop, AnAbortSkipsTheScreenButNeverThePrompt) {
  OpenQuestions({kSample});
  DoorState.TimeLimitMinutes = 3;
  DoorState.AnswerSeconds = 100;
  PushKeys(" ");
  PushKeysAt(ClockMonotonicMs() + 61000, "2");
  RunQuestions();
  EXPECT_EQ(TrimmedRow(1), kPrompt + "2") << "the score block and question were skipped";
  EXPECT_EQ(TrimmedRow(3), "You are right!");
  EXPECT_EQ(DoorState.RightCount, 1);
}

}  // namespace
