/*
 * Checks that writing undoes parsing and that control bytes are reported. The first test sends
 * kSource through the parser, the record encoding, the decoding and the writer, then compares the
 * texts. The second fills fields directly and looks at the problem that comes back.
 */
#include "questions/source_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "questions/record_codec.h"
#include "questions/source_parser.h"

namespace {

// Written the way dump writes, so that parse and write give it back unchanged.
const std::string kSource =
    "Q: Où est le café? ½ of π is about 1.57\n"
    "Q: \\\n"
    "1: Müller\n"
    "2:  two blanks before, one after \n"
    "3: 20°C\n"
    "4:\n"
    "A: 3\n"
    "\n"
    "Q: ;\n"
    "Q: ;starts with a marker\n"
    "1: \\ is no marker in an answer\n"
    "2: ;\n"
    "3: #3\n"
    "4: Ünïcode ñ ß\n"
    "A: 4\n"
    "\n"
    "Q:\n"
    "Q: \\ hidden, but kept as written\n"
    "1: a\n"
    "2: b\n"
    "3: c\n"
    "4: d\n"
    "A: 1\n";

TEST(SourceWriterTest, ParsedAndWrittenBackGivesTheSameText) {
  ParsedSources parsed = ParseSources({{"round.txt", kSource}});
  ASSERT_TRUE(parsed.Problems.empty()) << FormatProblem(parsed.Problems[0]);
  ASSERT_EQ(parsed.Questions.size(), 3u);
  EXPECT_EQ(parsed.Questions[0].Lines[0], "O\x97 est le caf\x82? \xAB of \xE3 is about 1.57");
  // The literal is split because a hex escape takes in every hex digit that follows: "\xF8C" would
  // be read as one escape, not as F8h and the letter C.
  EXPECT_EQ(parsed.Questions[0].Answers[2],
            "20\xF8"
            "C");

  // The trip through the records shows that the blanks around answer 2 and the empty answer 4
  // survive storage as well as parsing.
  DecodedQuestions decoded = DecodeQuestions(EncodeQuestions(parsed.Questions));
  ASSERT_TRUE(decoded.Problems.empty());
  WrittenSource written = WriteSource(decoded.Questions);
  EXPECT_TRUE(written.Problems.empty());
  EXPECT_EQ(written.Text, kSource);
}

TEST(SourceWriterTest, RefusesControlBytesNamingTheRecord) {
  // The row with the NUL gives its length of 3, since a string made from the bare literal would
  // end before the NUL and hold nothing to report.
  const struct {
    const char* Name;
    int Field;  // 0, 1 question lines, 2 .. 5 answers
    std::string Text;
    std::string Message;
  } rows[] = {
      {"BellInAnAnswer", 3,
       "a\x07"
       "b",
       "answer 2 holds the control byte 07h at position 2, which has no text form"},
      {"DeleteInAQuestionLine", 0, "\x7F",
       "question line 1 holds the control byte 7Fh at position 1, which has no text form"},
      {"NulInTheSecondLine", 1, std::string("ab\0", 3),
       "question line 2 holds the control byte 00h at position 3, which has no text form"},
      {"LineEndInAnAnswer", 5, "a\nb",
       "answer 4 holds the control byte 0Ah at position 2, which has no text form"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The bad text goes into the last of three records, so the expected index 2 shows that the
    // problem names its own record. The two untouched records must add no problem.
    std::vector<QuestionFields> questions(3);
    // Field 3 selects Answers[1], which the message calls answer 2.
    std::string& field =
        row.Field < 2 ? questions[2].Lines[row.Field] : questions[2].Answers[row.Field - 2];
    field = row.Text;
    WrittenSource written = WriteSource(questions);
    ASSERT_EQ(written.Problems.size(), 1u);
    EXPECT_EQ(written.Problems[0].Index, 2u);
    EXPECT_EQ(written.Problems[0].Kind, Severity::Error);
    EXPECT_EQ(written.Problems[0].Message, row.Message);
  }
}

}  // namespace
