/*
 * Feeds small source texts to the parser and compares the stored fields and the exact messages
 * with their line numbers. One table holds texts with a single fault each and demands exactly one
 * problem, which guards against follow-up reports; a second holds valid texts and demands none.
 * The remaining tests cover field limits, sorting, several files, warnings and an empty source.
 */
#include "questions/source_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kGold =
    "Q: What is the chemical symbol for gold?\n"
    "1: Ag\n"
    "2: Au\n"
    "3: Gd\n"
    "4: Go\n"
    "A: 2\n";

// The name given here is the one that appears in formatted problems.
ParsedSources Parse(const std::string& text) { return ParseSources({{"q.txt", text}}); }

// Printed when a check on the problems fails, to show what the parser really reported.
std::string Listing(const ParsedSources& parsed) {
  std::string text;
  for (const SourceProblem& p : parsed.Problems) text += FormatProblem(p) + "\n";
  return text;
}

// Repeats a whole string because a letter such as "é" takes several bytes in UTF-8 and cannot be
// given as one char.
std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// One faulty text with the only problem it may cause; Line counts from 1 and includes comment
// lines.
struct BadSource {
  const char* Name;
  std::string Text;
  int Line;
  std::string Message;
};

TEST(SourceParserTest, ReportsEachFaultOnceAtItsLine) {
  // Apart from its one fault each row is a complete question, or a complete one behind kGold,
  // since anything else missing would add a second problem. Rows with a fault in a key or value
  // also show that the line is not reported as missing on top.
  const BadSource rows[] = {
      {"QuestionLineOfSixtyOne", "Q: " + std::string(61, 'x') + "\n1: a\n2: b\n3: c\n4: d\nA: 1\n",
       1, "question line is 61 characters long; at most 60 fit"},
      {"AnswerOfThirtyOneAccentedLetters",
       "Q: Which?\n1: " + Repeat("é", 31) + "\n2: b\n3: c\n4: d\nA: 1\n", 2,
       "answer 1 is 31 characters long; at most 30 fit"},
      {"NoCodePage437Form", "Q: A — B\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 1,
       "character U+2014 at column 6 has no code page 437 form"},
      {"Tab", "Q: Which?\n1: a\n2:\tb\n3: c\n4: d\nA: 1\n", 3,
       "character U+0009 at column 3 has no code page 437 form (a tab: use blanks)"},
      {"RightAnswerFive", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: 5\n", 6,
       "right answer 5 is not one of 1 to 4"},
      {"RightAnswerZero", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: 0\n", 6,
       "right answer 0 is not one of 1 to 4"},
      {"RightAnswerNotANumber", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: two\n", 6,
       "right answer \"two\" is not a number 1 to 4"},
      {"RightAnswerEmpty", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA:\n", 6,
       "A: has no number: write the right answer's number, 1 to 4"},
      {"MissingAnswer", "Q: Which?\n1: a\n2: b\n4: d\nA: 1\n", 1, "question has no answer 3 (3:)"},
      {"MissingRightAnswer", "Q: Which?\n1: a\n2: b\n3: c\n4: d\n", 1,
       "question has no right answer (A:)"},
      {"AnswersOutOfOrder", "Q: Which?\n1: a\n3: c\n2: b\n4: d\nA: 1\n", 4,
       "2: after 3: (the answers go 1: to 4:, then A:)"},
      {"AnswerAfterRightAnswer", "Q: Which?\n1: a\n2: b\n3: c\nA: 1\n4: d\n", 6,
       "4: after A: (the answers go 1: to 4:, then A:)"},
      {"AnswerKeyTwice", "Q: Which?\n1: a\n2: b\n2: x\n3: c\n4: d\nA: 1\n", 4,
       "second 2: (the first is on line 3)"},
      {"RightAnswerKeyTwice", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: 1\nA: 2\n", 7,
       "second A: (the first is on line 6)"},
      {"ThreeQuestionLines", "Q: One\nQ: two\nQ: three\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 3,
       "more than two Q: lines; a question has one or two"},
      {"NoQuestionLine", "# answers only\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 2,
       "question has no Q: line"},
      {"SameQuestionInOtherCaseAndSpacing",
       kGold + "\nq:  what IS the chemical   symbol for GOLD? \n1: a\n2: b\n3: c\n4: d\nA: 1\n", 8,
       "same question as on line 1"},
      {"SameQuestionSplitOverTwoLines",
       kGold + "\nQ: What is the chemical\nQ: symbol for gold?\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 8,
       "same question as on line 1"},
      {"StrayLine", "Q: Which?\n1: a\n2: b\nAnswer three\n3: c\n4: d\nA: 1\n", 4,
       "stray line: not a comment and none of the keys Q:, 1: to 4:, A:"},
      {"FifthAnswer", "Q: Which?\n1: a\n2: b\n3: c\n4: d\n5: e\nA: 1\n", 6,
       "stray line: not a comment and none of the keys Q:, 1: to 4:, A:"},
      {"InvalidUtf8", "Q: Caf\xE9?\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 1,
       "invalid UTF-8 at byte 7 of the line; the file must be saved as UTF-8"},
      {"NoBlankLineBetweenQuestions", kGold + "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: 1\n", 7,
       "Q: after the answers: a blank line must come between two questions"},
  };
  for (const BadSource& row : rows) {
    SCOPED_TRACE(row.Name);
    ParsedSources parsed = Parse(row.Text);
    // Must stop the test on failure, as the lines below read the first problem; a second problem
    // fails it as well.
    ASSERT_EQ(parsed.Problems.size(), 1u) << Listing(parsed);
    EXPECT_EQ(parsed.Problems[0].Kind, Severity::Error);
    EXPECT_EQ(parsed.Problems[0].Line, row.Line);
    EXPECT_EQ(parsed.Problems[0].Message, row.Message);
  }
}

// A valid text and the fields it must give, in code page 437 bytes. Answers 3 and 4 are not
// compared.
struct GoodSource {
  const char* Name;
  std::string Text;
  std::string Line1, Line2;
  std::string Answer1, Answer2;
  char Right;
};

TEST(SourceParserTest, StoresTextsAsWritten) {
  // A Line2 of "\\" is the marker the parser adds when there is only one Q: line; an empty Line2
  // comes from a written "Q:" with nothing behind it. Blanks in the expected texts matter, because
  // only the one after the colon is removed.
  const GoodSource rows[] = {
      {"OneLineHidesTheSecond", "Q: Which?\n1: a\n2: b\n3: c\n4: d\nA: 3\n", "Which?", "\\", "a",
       "b", '3'},
      {"ShownEmptyLine", "Q: ;\nQ: Which?\n1: a\n2: b\n3: c\n4: d\nA: 1\n", ";", "Which?", "a", "b",
       '1'},
      {"HiddenFirstLine", "Q: \\\nQ: Which?\n1: a\n2: b\n3: c\n4: d\nA: 1\n", "\\", "Which?", "a",
       "b", '1'},
      {"NothingAfterTheKey", "Q: Which?\nQ:\n1:\n2: b\n3: c\n4: d\nA: 1\n", "Which?", "", "", "b",
       '1'},
      {"OnlyOneBlankIsTheSeparator", "Q:  two  blanks \n1:   a\n2: b \n3: c\n4: d\nA: 1\n",
       " two  blanks ", "\\", "  a", "b ", '1'},
      {"NoBlankAfterTheColon", "Q:Which?\n1:a\n2: b\n3: c\n4: d\nA:4\n", "Which?", "\\", "a", "b",
       '4'},
      {"KeysInEitherCase", "q: Which?\n1: a\n2: b\n3: c\n4: d\na: 2\n", "Which?", "\\", "a", "b",
       '2'},
      {"IndentedKeysAndComments",
       "# first\n  Q: Which?\n\t# inside\n  1: a\n  2: b\n  3: c\n  4: d\n  A:  4 \n", "Which?",
       "\\", "a", "b", '4'},
      {"WindowsLineEndsAndByteOrderMark",
       "\xEF\xBB\xBFQ: Which?\r\n1: a\r\n2: b\r\n3: c\r\n4: d\r\nA: 2\r\n", "Which?", "\\", "a",
       "b", '2'},
      {"CodePage437Letters", "Q: Café ½ π 20°\n1: Müller\n2: b\n3: c\n4: d\nA: 1\n",
       "Caf\x82 \xAB \xE3 20\xF8", "\\", "M\x81ller", "b", '1'},
  };
  for (const GoodSource& row : rows) {
    SCOPED_TRACE(row.Name);
    ParsedSources parsed = Parse(row.Text);
    EXPECT_TRUE(parsed.Problems.empty()) << Listing(parsed);
    ASSERT_EQ(parsed.Questions.size(), 1u);
    const QuestionFields& q = parsed.Questions[0];
    EXPECT_EQ(q.Lines[0], row.Line1);
    EXPECT_EQ(q.Lines[1], row.Line2);
    EXPECT_EQ(q.Answers[0], row.Answer1);
    EXPECT_EQ(q.Answers[1], row.Answer2);
    EXPECT_EQ(q.RightAnswer, row.Right);
  }
}

// Both texts sit exactly at their limits in characters but are twice as long in UTF-8: 60 letters
// take 120 bytes and 30 signs take 60. Counting bytes would reject them; stored, each takes a
// single byte.
TEST(SourceParserTest, CountsCharactersNotBytesAgainstTheFieldSizes) {
  ParsedSources parsed =
      Parse("Q: " + Repeat("é", 60) + "\n1: " + Repeat("½", 30) + "\n2: b\n3: c\n4: d\nA: 1\n");
  EXPECT_TRUE(parsed.Problems.empty()) << Listing(parsed);
  ASSERT_EQ(parsed.Questions.size(), 1u);
  EXPECT_EQ(parsed.Questions[0].Lines[0], std::string(60, '\x82'));
  EXPECT_EQ(parsed.Questions[0].Answers[0], std::string(30, '\xAB'));
}

TEST(SourceParserTest, ReportsAllProblemsOfAllBlocksSortedByLine) {
  ParsedSources parsed = Parse(
      "Q: Which?\n"  // 1: no A: (found only at the block's end)
      "1: a — b\n"   // 2: no code page 437 form
      "2: b\n3: c\n4: d\n"
      "\n"
      "Q: " +
      std::string(70, 'x') +
      "\n"                                // 7: too long
      "1: a\n2: b\n3: c\n4: d\nA: 9\n");  // 12: not 1 to 4
  std::vector<int> lines;
  for (const SourceProblem& p : parsed.Problems) lines.push_back(p.Line);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 7, 12})) << Listing(parsed);
  EXPECT_EQ(parsed.ErrorCount(), 4u);
  // Both faulty questions are still in the result.
  EXPECT_EQ(parsed.Questions.size(), 2u);
}

TEST(SourceParserTest, NamesTheFileOfAQuestionRepeatedInAnother) {
  ParsedSources parsed = ParseSources({{"a.txt", kGold}, {"b.txt", "# again\n\n" + kGold}});
  ASSERT_EQ(parsed.Problems.size(), 1u) << Listing(parsed);
  EXPECT_EQ(FormatProblem(parsed.Problems[0]), "b.txt:3: same question as on a.txt:1");
}

TEST(SourceParserTest, WarnsButKeepsAQuestionWithEqualAnswers) {
  ParsedSources parsed = Parse("Q: Which?\n1: Paris\n2: Rome\n3: paris \n4: Oslo\nA: 1\n");
  ASSERT_EQ(parsed.Problems.size(), 1u) << Listing(parsed);
  EXPECT_EQ(FormatProblem(parsed.Problems[0]), "q.txt:4: warning: answers 1 and 3 are the same");
  // A warning must not count as an error, so the question stays usable.
  EXPECT_EQ(parsed.ErrorCount(), 0u);
  EXPECT_EQ(parsed.Questions.size(), 1u);
}

TEST(SourceParserTest, ASourceWithoutQuestionsIsAnError) {
  // Neither a comment nor a blank line opens a block, so no question is added and the only problem
  // is the one for the whole set, printed without a file name.
  ParsedSources parsed = Parse("# nothing yet\n\n");
  ASSERT_EQ(parsed.Problems.size(), 1u) << Listing(parsed);
  EXPECT_EQ(FormatProblem(parsed.Problems[0]), "no questions in the source");
}

}  // namespace
