/*
 * Checks the record codec against a layout written out by hand, then against its own output and
 * against damaged bytes. The literal offsets and sizes are deliberately independent of the codec's
 * constants, so a shifted field fails here even if encoding and decoding still agree with each
 * other. Most damaged inputs start from a valid encoded sample with a byte or two changed, which
 * ties the reported problem to that change.
 */
#include "questions/record_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Covers a normal text, a one-character marker line, an empty answer and an answer that fills its
// field. The marker has length 1, so decoding it raises no warning.
QuestionFields Sample() {
  QuestionFields q;
  q.Lines[0] = "Which planet is largest?";
  q.Lines[1] = "\\";
  q.Answers[0] = "Mars";
  q.Answers[1] = "Jupiter";
  q.Answers[2] = "";
  q.Answers[3] = std::string(30, 'z');
  q.RightAnswer = '2';
  return q;
}

// The record built by hand from the field table: offset, length byte, text.
std::string SampleRecord() {
  // Question lines take 61 bytes and answers 31: 2 * 61 + 4 * 31 = 246, which leaves the last
  // byte, at offset 246, for the right answer.
  std::string record(247, '\0');
  auto put = [&](std::size_t offset, const std::string& text) {
    record[offset] = static_cast<char>(text.size());
    record.replace(offset + 1, text.size(), text);
  };
  put(0, "Which planet is largest?");
  put(61, "\\");
  put(122, "Mars");
  put(153, "Jupiter");
  put(184, "");
  put(215, std::string(30, 'z'));
  record[246] = '2';
  return record;
}

TEST(RecordCodecTest, LaysOutTheFieldsWithZerosBehindTheTexts) {
  QuestionFields other = Sample();
  other.Lines[0] = "Second";
  std::string bytes = EncodeQuestions({Sample(), other});
  ASSERT_EQ(bytes.size(), 2u * 247u);
  EXPECT_EQ(bytes.substr(0, 247), SampleRecord());
  // The explicit length 8 keeps the final zero in the expected string: one length byte, six
  // letters, and the first filler byte behind them.
  EXPECT_EQ(bytes.substr(247, 8), std::string("\x06Second\0", 8));
}

TEST(RecordCodecTest, DecodesWhatItEncodes) {
  QuestionFields full;
  // Full fields of bytes above 127 show that the texts come back unchanged at the largest sizes
  // and that no field overwrites its neighbour.
  for (std::string& line : full.Lines) line = std::string(60, '\xDB');
  for (std::string& answer : full.Answers) answer = std::string(30, '\xFF');
  full.RightAnswer = '4';
  std::vector<QuestionFields> questions = {Sample(), full};
  DecodedQuestions decoded = DecodeQuestions(EncodeQuestions(questions));
  EXPECT_TRUE(decoded.Problems.empty());
  EXPECT_EQ(decoded.TrailingBytes, 0u);
  EXPECT_EQ(decoded.Questions, questions);
}

TEST(RecordCodecTest, DropsAnIncompleteLastRecord) {
  const struct {
    const char* Name;
    std::size_t Size;
    std::size_t Records, Trailing;
  } rows[] = {
      {"Empty", 0, 0, 0},
      {"LessThanOneRecord", 246, 0, 246},
      {"TwoRecordsExactly", 494, 2, 0},
      {"TwoRecordsAndSixBytes", 500, 2, 6},
  };
  // 741 bytes, longer than the largest row, so each row can cut its input from the front.
  std::string three_records = EncodeQuestions({Sample(), Sample(), Sample()});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    DecodedQuestions decoded = DecodeQuestions(std::string_view(three_records).substr(0, row.Size));
    EXPECT_EQ(decoded.Questions.size(), row.Records);
    EXPECT_EQ(decoded.TrailingBytes, row.Trailing);
    EXPECT_TRUE(decoded.Problems.empty());
  }
}

TEST(RecordCodecTest, NamesTheRecordOfABadLengthOrRightAnswer) {
  const struct {
    const char* Name;
    std::size_t Offset;
    char Byte;
    std::string Message;
  } rows[] = {
      {"QuestionLine1Of61", 0, 61,
       "question line 1 has the length byte 61, but its field holds 60 characters"},
      {"QuestionLine2Of255", 61, '\xFF',
       "question line 2 has the length byte 255, but its field holds 60 characters"},
      {"Answer1Of31", 122, 31,
       "answer 1 has the length byte 31, but its field holds 30 characters"},
      {"Answer4Of31", 215, 31,
       "answer 4 has the length byte 31, but its field holds 30 characters"},
      {"RightAnswerFive", 246, '5', "the right-answer byte is 35h, not one of '1' to '4'"},
      {"RightAnswerZeroByte", 246, '\0', "the right-answer byte is 00h, not one of '1' to '4'"},
      {"RightAnswerAsNumber", 246, 2, "the right-answer byte is 02h, not one of '1' to '4'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::string bytes = EncodeQuestions({Sample(), Sample(), Sample()});
    // 247 is the start of the second record. Damaging the middle one of three shows that the index
    // is counted properly and that its neighbours stay free of problems.
    bytes[247 + row.Offset] = row.Byte;
    DecodedQuestions decoded = DecodeQuestions(bytes);
    // Stops the test here on a mismatch, since the next lines read the first problem.
    ASSERT_EQ(decoded.Problems.size(), 1u);
    EXPECT_EQ(decoded.Problems[0].Index, 1u);
    EXPECT_EQ(decoded.Problems[0].Kind, Severity::Error);
    EXPECT_EQ(decoded.Problems[0].Message, row.Message);
  }
  EXPECT_EQ(RecordName(1), "question 2 (record at byte 247)");
}

TEST(RecordCodecTest, KeepsWhatTheDoorShowsForAnEmptyLineWithAMarkerBehind) {
  const struct {
    const char* Name;
    char Behind;
    std::string Line;
  } rows[] = {
      {"HiddenMarker", '\\', "\\"},
      {"EmptyMarker", ';', ";"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    std::string bytes = SampleRecord();
    // Only the length and the first character change; the rest of the old text stays behind them
    // and must not come back in the decoded line.
    bytes[0] = 0;
    bytes[1] = row.Behind;
    DecodedQuestions decoded = DecodeQuestions(bytes);
    ASSERT_EQ(decoded.Questions.size(), 1u);
    EXPECT_EQ(decoded.Questions[0].Lines[0], row.Line);
    ASSERT_EQ(decoded.Problems.size(), 1u);
    EXPECT_EQ(decoded.Problems[0].Kind, Severity::Warning);
  }
  // Any other byte behind a length of 0 means nothing.
  std::string bytes = SampleRecord();
  // With length 0 the 'W' is just a leftover first letter, so the line decodes as empty and
  // without a warning.
  bytes[0] = 0;
  bytes[1] = 'W';
  DecodedQuestions decoded = DecodeQuestions(bytes);
  EXPECT_EQ(decoded.Questions[0].Lines[0], "");
  EXPECT_TRUE(decoded.Problems.empty());
}

}  // namespace
