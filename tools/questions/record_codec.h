// The bytes of the question file: 247-byte records, no header, no index.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "questions/question_fields.h"

// A problem with one record; Index counts records from 0.
struct RecordProblem {
  std::size_t Index;
  Severity Kind;
  std::string Message;
};

// "question 3 (record at byte 494)": how messages name a record for a sysop.
std::string RecordName(std::size_t index);

// The records of `questions`, texts zero-filled behind their lengths. Every
// text must already fit its field.
std::string EncodeQuestions(const std::vector<QuestionFields>& questions);

struct DecodedQuestions {
  std::vector<QuestionFields> Questions;  // only complete when there is no error
  std::vector<RecordProblem> Problems;
  std::size_t TrailingBytes = 0;  // bytes after the last whole record, never read
};

DecodedQuestions DecodeQuestions(std::string_view bytes);
