// One question as the tool holds it: the texts of a question record in code
// page 437, without the record's fixed field sizes.
#pragma once

#include <cstddef>
#include <string>

#include "game/questionfile.h"

constexpr std::size_t QuestionLineCapacity = sizeof(QuestionRecord::QuestionLines[0]) - 1;
constexpr std::size_t AnswerCapacity = sizeof(QuestionRecord::Answers[0]) - 1;
static_assert(QuestionLineCapacity == 60 && AnswerCapacity == 30);

// What the door does with a question line, decided by its first stored byte.
constexpr char HiddenLineMarker = '\\';
constexpr char EmptyLineMarker = ';';

struct QuestionFields {
  std::string Lines[2];    // code page 437 bytes, at most QuestionLineCapacity each
  std::string Answers[4];  // code page 437 bytes, at most AnswerCapacity each
  char RightAnswer = '1';  // '1' .. '4'

  bool operator==(const QuestionFields&) const = default;
};

enum class Severity { Error, Warning };
