// The question file ZORBELIX.DAT of any size: opened and counted as program
// control does, walked as the game walks it, and dumped and built again by
// the question tool.
#include <algorithm>

#include "core/door_state.h"
#include "core/file_names.h"
#include "fuzz_support.h"
#include "game/questionfile.h"
#include "platform/textfile/textfile.h"
#include "questions/record_codec.h"
#include "questions/source_parser.h"
#include "questions/source_writer.h"
#include "sharedfile/sharedfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PowerOn();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(QuestionFileName, bytes);

  RecordAssign(QuestionFile, QuestionFileName);
  SetShareMode(ReadDenyWrite);
  RecordReset(QuestionFile, QuestionRecordSize);
  FUZZ_CHECK(IOResult() == 0);
  int32_t records = RecordFileSize(QuestionFile);
  FUZZ_CHECK(IOResult() == 0);
  FUZZ_CHECK(records == static_cast<int32_t>(size / QuestionRecordSize));
  SetShareMode(ReadWriteCompat);
  if (records > 0) {
    DoorState.LastQuestionIndex = static_cast<int16_t>(std::min(records, MaxQuestionRecords) - 1);
    int16_t index = static_cast<int16_t>(data[0] % records);
    for (int i = 0; i < 3 * records && i < 60; ++i) {
      int16_t before = index;
      ReadQuestion(index);
      FUZZ_CHECK(index == (before + 1) % records);
      FUZZ_CHECK(
          std::string_view(reinterpret_cast<const char*>(&CurrentQuestion), QuestionRecordSize) ==
          bytes.substr(static_cast<std::size_t>(index) * QuestionRecordSize, QuestionRecordSize));
    }
  }
  RecordClose(QuestionFile);
  IOResult();

  // What the tool dumps without an error, it builds back to the same records.
  DecodedQuestions decoded = DecodeQuestions(bytes);
  FUZZ_CHECK(decoded.TrailingBytes == size % QuestionRecordSize);
  bool errors = std::any_of(decoded.Problems.begin(), decoded.Problems.end(),
                            [](const RecordProblem& p) { return p.Kind == Severity::Error; });
  if (!errors && !decoded.Questions.empty()) {
    WrittenSource source = WriteSource(decoded.Questions);
    bool source_errors =
        std::any_of(source.Problems.begin(), source.Problems.end(),
                    [](const RecordProblem& p) { return p.Kind == Severity::Error; });
    if (!source_errors) {
      // A source refuses the same question twice, which a question file may
      // hold; that is the only error the dump may lead to.
      ParsedSources parsed = ParseSources({SourceFile{"dump.txt", source.Text}});
      std::size_t repeats =
          std::count_if(parsed.Problems.begin(), parsed.Problems.end(), [](const SourceProblem& p) {
            return p.Kind == Severity::Error && p.Message.rfind("same question as", 0) == 0;
          });
      FUZZ_CHECK(parsed.ErrorCount() == repeats);
      if (repeats == 0)
        FUZZ_CHECK(EncodeQuestions(parsed.Questions) == EncodeQuestions(decoded.Questions));
    }
  }
  return 0;
}
