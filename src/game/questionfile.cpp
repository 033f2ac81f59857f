#include "game/questionfile.h"

#include "core/door_state.h"
#include "core/fatal.h"
#include "core/file_names.h"
#include "platform/textfile/textfile.h"
#include "sharedfile/sharedfile.h"

QuestionRecord CurrentQuestion;

void ResetCurrentQuestion() { CurrentQuestion = QuestionRecord{}; }

PString FieldText(const uint8_t* field, std::size_t capacity) {
  std::size_t length = field[0] < capacity ? field[0] : capacity;
  return PString(std::string_view(reinterpret_cast<const char*>(field + 1), length));
}

uint16_t OpenQuestionRecords(const PString& name, int32_t& records) {
  records = 0;
  RecordAssign(QuestionFile, name);
  SetShareMode(ReadDenyWrite);
  RecordReset(QuestionFile, QuestionRecordSize);
  uint16_t error = IOResult();
  SetShareMode(ReadWriteCompat);
  if (error != 0) return error;
  records = RecordFileSize(QuestionFile);
  if (uint16_t code = IOResult()) FatalIoError("sizing", QuestionFileName, code);
  return 0;
}

void ReadQuestion(int16_t& index) {
  int32_t failures = 0;
  for (;;) {
    index = static_cast<int16_t>(index + 1);
    if (index > DoorState.LastQuestionIndex) index = 0;
    RecordSeek(QuestionFile, index);
    if (uint16_t code = IOResult()) FatalIoError("positioning", QuestionFileName, code);
    RecordRead(QuestionFile, &CurrentQuestion);
    uint16_t code = IOResult();
    if (code == 0) return;
    // Skip the unreadable record, but never go round for ever.
    if (++failures > DoorState.LastQuestionIndex) FatalIoError("reading", QuestionFileName, code);
  }
}
