// The question file: fixed 247-byte records, read in order from a random
// start, wrapping after the last.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

constexpr uint16_t QuestionRecordSize = 247;
constexpr int32_t MaxQuestionRecords = 32767;

struct QuestionRecord {
  uint8_t QuestionLines[2][61];  // length byte (0-60) + 60 characters
  uint8_t Answers[4][31];        // length byte (0-30) + 30 characters
  uint8_t RightAnswer;           // '1' .. '4'
};
static_assert(sizeof(QuestionRecord) == QuestionRecordSize);

extern QuestionRecord CurrentQuestion;
// CurrentQuestion blank, as before any record is read.
void ResetCurrentQuestion();

// The text of a length-prefixed field; a length beyond the field is cut to it.
PString FieldText(const uint8_t* field, std::size_t capacity);

// Opens QuestionFile on `name` as play reads it (others may read it, none may
// write it) and counts its whole records. 0, or the DOS error of the open,
// with `records` 0; a file that opens but cannot be sized is a fatal I/O
// error.
uint16_t OpenQuestionRecords(const PString& name, int32_t& records);

// Advances `index` to the next readable record (wrapping) and reads it into
// CurrentQuestion. A file in which no record reads ends the program as a
// fatal I/O error after one full pass.
void ReadQuestion(int16_t& index);
