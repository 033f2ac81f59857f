/*
 * Turns question records into source text, with a blank line between one question's block and the
 * next. WriteSource fixes the order of the lines in a block, and PutLine writes the question and
 * answer lines, converting code page 437 bytes to UTF-8. Both add to the same WrittenSource, so a
 * byte without a source form is left out and recorded as a problem while the rest is still
 * written.
 */
#include "questions/source_writer.h"

#include <cstdio>

#include "platform/runtime/cp437.h"

namespace {

// Control bytes would come back from the screen glyphs as other characters,
// and a line end would split the line: they have no source form.
bool Printable(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

void PutLine(WrittenSource& out, std::size_t index, const char* key, const std::string& what,
             const std::string& text) {
  out.Text += key;
  out.Text += ':';
  // An empty answer 4 becomes "4:" with nothing after the colon. Blanks stored at the start of a
  // text follow this separator, so they are kept.
  if (!text.empty()) out.Text += ' ';
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!Printable(byte)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", byte);
      out.Problems.push_back({index, Severity::Error,
                              what + " holds the control byte " + hex + " at position " +
                                  std::to_string(i + 1) + ", which has no text form"});
      continue;
    }
    AppendUtf8(out.Text, Cp437Glyph(byte));
  }
  out.Text += '\n';
}

}  // namespace

WrittenSource WriteSource(const std::vector<QuestionFields>& questions) {
  WrittenSource out;
  for (std::size_t index = 0; index < questions.size(); ++index) {
    const QuestionFields& q = questions[index];
    if (index > 0) out.Text += '\n';
    for (int i = 0; i < 2; ++i)
      PutLine(out, index, "Q", "question line " + std::to_string(i + 1), q.Lines[i]);
    for (int i = 0; i < 4; ++i) {
      std::string key = std::to_string(i + 1);
      PutLine(out, index, key.c_str(), "answer " + key, q.Answers[i]);
    }
    out.Text += "A: ";
    out.Text += q.RightAnswer;
    out.Text += '\n';
  }
  return out;
}
