// Questions back to the source form that the parser reads.
#pragma once

#include <string>
#include <vector>

#include "questions/question_fields.h"
#include "questions/record_codec.h"

struct WrittenSource {
  std::string Text;                     // UTF-8, one block per question
  std::vector<RecordProblem> Problems;  // texts with bytes that have no source form
};

// Both question lines are always written, exactly as stored, so that parsing
// the text gives the same fields back.
WrittenSource WriteSource(const std::vector<QuestionFields>& questions);
