// The sysop's question source as the question tool reads it; what it
// builds, it dumps and reads back to the same records.
#include "fuzz_support.h"
#include "questions/record_codec.h"
#include "questions/source_parser.h"
#include "questions/source_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ParsedSources parsed = ParseSources({SourceFile{"fuzz.txt", text}});
  for (const SourceProblem& p : parsed.Problems) FUZZ_CHECK(!FormatProblem(p).empty());
  if (parsed.ErrorCount() != 0) return 0;
  std::string built = EncodeQuestions(parsed.Questions);
  FUZZ_CHECK(built.size() == parsed.Questions.size() * QuestionRecordSize);
  DecodedQuestions decoded = DecodeQuestions(built);
  FUZZ_CHECK(decoded.Questions == parsed.Questions);
  WrittenSource dumped = WriteSource(decoded.Questions);
  ParsedSources again = ParseSources({SourceFile{"again.txt", dumped.Text}});
  FUZZ_CHECK(again.ErrorCount() == 0);
  FUZZ_CHECK(EncodeQuestions(again.Questions) == built);
  return 0;
}
