/*
 * Converts between question texts and fixed-size records in which each text field is a length byte
 * followed by its characters. Encoding and decoding share one set of offsets, so a layout change
 * reaches both directions. Encoding relies on its caller for texts that fit and a right answer
 * from '1' to '4'; decoding checks these rules itself and collects the problems it finds instead
 * of stopping at the first.
 */
#include "questions/record_codec.h"

#include <cassert>
#include <cstddef>
#include <cstdio>

namespace {

constexpr std::size_t kLineOffset[2] = {
    offsetof(QuestionRecord, QuestionLines),
    offsetof(QuestionRecord, QuestionLines) + sizeof(QuestionRecord::QuestionLines[0])};
// A length byte and 30 characters make 31 bytes, so behind two question lines of 61 bytes the
// answers start at 122, 153, 184 and 215.
constexpr std::size_t kAnswerSize = sizeof(QuestionRecord::Answers[0]);
constexpr std::size_t kAnswerOffset[4] = {offsetof(QuestionRecord, Answers),
                                          offsetof(QuestionRecord, Answers) + kAnswerSize,
                                          offsetof(QuestionRecord, Answers) + 2 * kAnswerSize,
                                          offsetof(QuestionRecord, Answers) + 3 * kAnswerSize};
constexpr std::size_t kRightOffset = offsetof(QuestionRecord, RightAnswer);

void PutText(std::string& record, std::size_t offset, const std::string& text,
             std::size_t capacity) {
  // The replaced range below is exactly as long as the text, so the record keeps its size and the
  // later offsets stay right; a longer text would run into the next field.
  assert(text.size() <= capacity);
  (void)capacity;
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

std::string ByteText(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02Xh", byte);
  return buffer;
}

}  // namespace

std::string RecordName(std::size_t index) {
  return "question " + std::to_string(index + 1) + " (record at byte " +
         std::to_string(index * QuestionRecordSize) + ")";
}

std::string EncodeQuestions(const std::vector<QuestionFields>& questions) {
  std::string bytes;
  bytes.reserve(questions.size() * QuestionRecordSize);
  for (const QuestionFields& q : questions) {
    // Starting from zeros fills the space behind short texts, since PutText writes only the length
    // and the characters.
    std::string record(QuestionRecordSize, '\0');
    for (int i = 0; i < 2; ++i) PutText(record, kLineOffset[i], q.Lines[i], QuestionLineCapacity);
    for (int i = 0; i < 4; ++i) PutText(record, kAnswerOffset[i], q.Answers[i], AnswerCapacity);
    assert(q.RightAnswer >= '1' && q.RightAnswer <= '4');
    record[kRightOffset] = q.RightAnswer;
    bytes += record;
  }
  return bytes;
}

DecodedQuestions DecodeQuestions(std::string_view bytes) {
  DecodedQuestions result;
  std::size_t count = bytes.size() / QuestionRecordSize;
  // 500 bytes give two whole records and 6 trailing bytes.
  result.TrailingBytes = bytes.size() % QuestionRecordSize;
  for (std::size_t index = 0; index < count; ++index) {
    std::string_view record = bytes.substr(index * QuestionRecordSize, QuestionRecordSize);
    QuestionFields q;
    auto text = [&](std::size_t offset, std::size_t capacity, const std::string& what,
                    std::string& into) {
      // Without the cast, FFh would be negative where char is signed; it must read as 255 to fail
      // the capacity check.
      auto length = static_cast<unsigned char>(record[offset]);
      if (length > capacity) {
        result.Problems.push_back({index, Severity::Error,
                                   what + " has the length byte " + std::to_string(length) +
                                       ", but its field holds " + std::to_string(capacity) +
                                       " characters"});
        // The field stays empty and decoding goes on, so one pass reports every bad field of the
        // record.
        return;
      }
      into = std::string(record.substr(offset + 1, length));
    };
    for (int i = 0; i < 2; ++i) {
      std::string what = "question line " + std::to_string(i + 1);
      text(kLineOffset[i], QuestionLineCapacity, what, q.Lines[i]);
      // The door looks at the first byte even behind a length of 0; keep what
      // it would show rather than the bytes.
      char first = record[kLineOffset[i] + 1];
      if (record[kLineOffset[i]] == 0 && (first == HiddenLineMarker || first == EmptyLineMarker)) {
        q.Lines[i] = std::string(1, first);
        result.Problems.push_back(
            {index, Severity::Warning,
             what + " is empty, but the byte behind its length is '" + std::string(1, first) +
                 "', so the door " +
                 (first == HiddenLineMarker ? "hides" : "shows an empty line for") +
                 " it; written as \"Q: " + std::string(1, first) + "\""});
      }
    }
    for (int i = 0; i < 4; ++i)
      text(kAnswerOffset[i], AnswerCapacity, "answer " + std::to_string(i + 1), q.Answers[i]);
    char right = record[kRightOffset];
    // After a bad byte the question keeps its default '1'; only the error tells it from a real
    // '1'.
    if (right < '1' || right > '4') {
      result.Problems.push_back({index, Severity::Error,
                                 "the right-answer byte is " +
                                     ByteText(static_cast<unsigned char>(right)) +
                                     ", not one of '1' to '4'"});
    } else {
      q.RightAnswer = right;
    }
    // Records with errors are added too, which keeps a question's position equal to the Index in
    // its problems.
    result.Questions.push_back(std::move(q));
  }
  return result;
}
