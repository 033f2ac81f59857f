/*
 * Turns question source text into code page 437 question fields and a list of problems. Each file
 * is read line by line; keyed lines gather in a block, which a blank line, a Q: after answers or
 * the end of the file closes. Only then are its texts converted and its completeness, order and
 * repetitions checked. The questions and the table of questions already seen are shared by all
 * files of a run, so repeats are found across files. Questions with errors are kept in the result,
 * so callers must look at the error count before using them.
 */
#include "questions/source_parser.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/runtime/cp437.h"

namespace {

// A keyed line held until its block is closed. Value is still UTF-8; only blanks and an ASCII key
// come before it, so Column is the same counted in bytes or in characters.
struct KeyLine {
  int Line;
  char Key;            // 'Q', '1' .. '4' or 'A'
  std::string Value;   // after the key, the colon and one separating blank
  std::size_t Column;  // where Value starts in the line, from 1
};

// Where a question was first seen, for the message about a later repeat.
struct Place {
  std::string File;
  int Line;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string CodePointName(char32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code));
  return buffer;
}

// A bad sequence decodes as U+FFFD from a single byte; the real U+FFFD takes three.
bool DecodeFailed(char32_t code, std::size_t start, std::size_t end) {
  return code == 0xFFFD && end - start == 1;
}

// Works on code page 437 bytes, so it must run after the conversion from UTF-8. Bytes that are
// neither A to Z nor in the table come back unchanged.
uint8_t FoldCase(uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<uint8_t>(byte + ('a' - 'A'));
  // The upper-case letters of code page 437 that have a lower-case partner.
  static constexpr std::pair<uint8_t, uint8_t> kPairs[] = {
      {0x80, 0x87}, {0x8E, 0x84}, {0x8F, 0x86}, {0x90, 0x82}, {0x92, 0x91},
      {0x99, 0x94}, {0x9A, 0x81}, {0xA5, 0xA4}, {0xE4, 0xE5}, {0xE8, 0xED}};
  for (auto [upper, lower] : kPairs)
    if (byte == upper) return lower;
  return byte;
}

// Case folded, runs of blanks as one, no blanks at the ends: two texts that a
// caller would read as the same compare equal.
std::string ComparisonForm(std::string_view text) {
  std::string out;
  bool pending_blank = false;
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (byte == ' ' || byte == 0xFF) {
      // A blank is only remembered here and written before the next character, so blanks at the
      // end vanish; with nothing written yet it is forgotten, so blanks at the start vanish too. "
      // A  b " becomes "a b".
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    out += static_cast<char>(FoldCase(byte));
  }
  return out;
}

// The question as the door shows it: hidden and empty-marked lines add nothing.
std::string ShownQuestion(const QuestionFields& q) {
  std::string text;
  for (const std::string& line : q.Lines) {
    if (line.empty() || line[0] == HiddenLineMarker || line[0] == EmptyLineMarker) continue;
    // Joining with a blank makes a question split over two lines equal to the same words on one
    // line; ComparisonForm drops the extra blank in front.
    text += ' ';
    text += line;
  }
  return ComparisonForm(text);
}

// "question has no answer 3 (3:)", "question has no answers 2, 3 and 4 (2: to 4:)"
std::string MissingAnswersText(const std::vector<int>& missing) {
  std::string numbers;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    // The last number gets " and ", those between get a comma: 2, 3 and 4 missing gives "2, 3 and
    // 4".
    if (i > 0) numbers += i + 1 == missing.size() ? " and " : ", ";
    numbers += std::to_string(missing[i]);
  }
  std::string keys;
  for (std::size_t i = 0; i < missing.size(); ++i)
    keys += (i > 0 ? " " : "") + std::to_string(missing[i]) + ":";
  return "question has no answer" + std::string(missing.size() > 1 ? "s " : " ") + numbers + " (" +
         keys + ")";
}

// Parses one file. It keeps references to the source, the table of seen questions and the question
// list, so all three must outlive it. Parse empties the problem list into its result and is meant
// to be called once.
class FileParser {
 public:
  FileParser(const SourceFile& source, std::map<std::string, Place>& seen_questions,
             std::vector<QuestionFields>& questions)
      : source_(source), seenQuestions_(seen_questions), questions_(questions) {}

  std::vector<SourceProblem> Parse() {
    std::string_view text = source_.Text;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte-order mark
    int line_number = 0;
    while (!text.empty()) {
      std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // A last line without a line end is still read, and a line end at the very end of the file
      // adds no empty line.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      ++line_number;
      // Otherwise the '\r' of a Windows line end would become part of the text.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ReadLine(line_number, line);
    }
    // The last question needs no blank line behind it.
    FinishBlock();
    // Closing a block reports problems on lines before those already reported, such as a missing
    // answer at the block's first line. The stable sort keeps problems of one line in the order
    // they were found.
    std::stable_sort(
        problems_.begin(), problems_.end(),
        [](const SourceProblem& a, const SourceProblem& b) { return a.Line < b.Line; });
    return std::move(problems_);
  }

 private:
  void Error(int line, std::string message) {
    problems_.push_back({source_.Name, line, Severity::Error, std::move(message)});
  }
  void Warning(int line, std::string message) {
    problems_.push_back({source_.Name, line, Severity::Warning, std::move(message)});
  }

  void ReadLine(int number, std::string_view line) {
    // Runs before the line is classified, so comments are checked as well. A bad line is still
    // read as usual, which avoids a second report that its key is missing.
    CheckUtf8(number, line);
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) {
      FinishBlock();
      return;
    }
    // A comment leaves the block open, so it may stand between the lines of one question.
    if (line[i] == '#') return;
    // The colon must directly follow a one-character key: "12: x" and "Q : x" both give '\0' and
    // end up as stray lines.
    char key = i + 1 < line.size() && line[i + 1] == ':' ? line[i] : '\0';
    if (key == 'q' || key == 'a') key = static_cast<char>(key - ('a' - 'A'));
    if (key != 'Q' && key != 'A' && (key < '1' || key > '4')) {
      Error(number, "stray line: not a comment and none of the keys Q:, 1: to 4:, A:");
      // A stray line is not added to the block, and the block goes on with the next line.
      return;
    }
    std::size_t start = i + 2;
    // Further blanks belong to the text: "Q:  two" stores " two". A tab is no separator and is
    // reported by Convert.
    if (start < line.size() && line[start] == ' ') ++start;  // the one separating blank
    if (key == 'Q' &&
        std::any_of(block_.begin(), block_.end(), [](const KeyLine& k) { return k.Key != 'Q'; })) {
      // Most likely the blank line between two questions is missing: start
      // the next question here, so that its lines are not reported again.
      Error(number, "Q: after the answers: a blank line must come between two questions");
      FinishBlock();
    }
    block_.push_back({number, key, std::string(line.substr(start)), start + 1});
  }

  void CheckUtf8(int number, std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
      std::size_t start = pos;
      // DecodeUtf8 moves pos past what it read, so start and pos together give the length of the
      // sequence.
      char32_t code = DecodeUtf8(line, pos);
      if (DecodeFailed(code, start, pos)) {
        Error(number, "invalid UTF-8 at byte " + std::to_string(start + 1) +
                          " of the line; the file must be saved as UTF-8");
        // One report is enough for a line, however many bad bytes follow.
        return;
      }
    }
  }

  // UTF-8 to code page 437; characters without a form there are reported
  // (each once a line) and left out.
  void Convert(const KeyLine& from, std::size_t capacity, const std::string& what,
               std::string& into) {
    // Appends to `into`, which must come in empty. A text that is too long is still stored whole,
    // so after an error it may not fit its record field.
    std::set<char32_t> reported;
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < from.Value.size()) {
      std::size_t start = pos;
      char32_t code = DecodeUtf8(from.Value, pos);
      // Every character counts, even one that is left out, so columns and lengths match what is
      // written. In "Q: A — B" the value starts at column 4 and the dash is its third character: 4
      // + 3 - 1 = column 6.
      ++count;
      if (DecodeFailed(code, start, pos)) continue;  // reported for the whole line
      uint8_t byte;
      if (UnicodeToCp437(code, byte)) {
        into += static_cast<char>(byte);
      } else if (reported.insert(code).second) {
        std::string message = "character " + CodePointName(code) + " at column " +
                              std::to_string(from.Column + count - 1) +
                              " has no code page 437 form";
        if (code == '\t') message += " (a tab: use blanks)";
        Error(from.Line, message);
      }
    }
    // Compares characters, not UTF-8 bytes, because each converted character takes one byte in the
    // record.
    if (count > capacity)
      Error(from.Line, what + " is " + std::to_string(count) + " characters long; at most " +
                           std::to_string(capacity) + " fit");
  }

  void ReadRightAnswer(const KeyLine& from, QuestionFields& q) {
    std::string_view value = from.Value;
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    if (value.empty()) {
      Error(from.Line, "A: has no number: write the right answer's number, 1 to 4");
    } else if (!std::all_of(value.begin(), value.end(),
                            [](char c) { return c >= '0' && c <= '9'; })) {
      // From here on the digits are handled as text, so a number of any length cannot overflow.
      // "02" is accepted as 2, and "0" keeps its digit and is rejected. After an error the
      // question keeps its default '1'.
      Error(from.Line, "right answer \"" + std::string(value) + "\" is not a number 1 to 4");
    } else {
      while (value.size() > 1 && value.front() == '0') value.remove_prefix(1);
      if (value.size() == 1 && value[0] >= '1' && value[0] <= '4')
        q.RightAnswer = value[0];
      else
        Error(from.Line, "right answer " + std::string(value) + " is not one of 1 to 4");
    }
  }

  void FinishBlock() {
    std::vector<KeyLine> block = std::move(block_);
    // A moved-from vector has no guaranteed content; clearing it makes sure the next block starts
    // empty.
    block_.clear();
    if (block.empty()) return;  // nothing, or stray lines only: already reported

    QuestionFields q;
    int question_lines = 0;
    // 0 means not seen yet, since line numbers start at 1.
    int answer_line[4] = {0, 0, 0, 0};
    int right_line = 0;
    int highest_rank = 0;  // 1 .. 4 for the answers, 5 for A:
    for (const KeyLine& k : block) {
      if (k.Key == 'Q') {
        if (question_lines == 2)
          Error(k.Line, "more than two Q: lines; a question has one or two");
        else
          Convert(k, QuestionLineCapacity, "question line", q.Lines[question_lines++]);
      } else if (k.Key == 'A') {
        if (right_line) {
          Error(k.Line, "second A: (the first is on line " + std::to_string(right_line) + ")");
        } else {
          // Set before the value is checked, so a bad value is not reported again as a missing
          // right answer.
          right_line = k.Line;
          ReadRightAnswer(k, q);
        }
        highest_rank = 5;
      } else {
        int n = k.Key - '0';
        // The first of two equal keys wins; the text of the second is not even converted.
        if (answer_line[n - 1]) {
          Error(k.Line, "second " + std::string(1, k.Key) + ": (the first is on line " +
                            std::to_string(answer_line[n - 1]) + ")");
        } else {
          // In the order 1, 3, 2, 4 only 2: is reported: the rank stays at 3, so 4: is in order
          // again.
          if (n < highest_rank)
            Error(k.Line,
                  std::string(1, k.Key) + ": after " +
                      (highest_rank == 5 ? std::string("A") : std::to_string(highest_rank)) +
                      ": (the answers go 1: to 4:, then A:)");
          answer_line[n - 1] = k.Line;
          Convert(k, AnswerCapacity, "answer " + std::to_string(n), q.Answers[n - 1]);
        }
        highest_rank = std::max(highest_rank, n);
      }
    }

    int first = block.front().Line;
    if (question_lines == 0) Error(first, "question has no Q: line");
    // A single Q: line hides the second one, while an explicit empty "Q:" counts as a line and
    // stays empty.
    if (question_lines == 1) q.Lines[1] = std::string(1, HiddenLineMarker);
    std::vector<int> missing;
    for (int n = 1; n <= 4; ++n)
      if (!answer_line[n - 1]) missing.push_back(n);
    if (!missing.empty()) Error(first, MissingAnswersText(missing));
    if (!right_line) Error(first, "question has no right answer (A:)");

    // Questions without visible text are not compared, or any two of them would count as repeats.
    if (std::string shown = ShownQuestion(q); question_lines > 0 && !shown.empty()) {
      // try_emplace leaves an existing entry alone, so a third copy is also reported against the
      // first.
      auto [it, is_new] = seenQuestions_.try_emplace(shown, Place{source_.Name, first});
      if (!is_new) {
        const Place& earlier = it->second;
        Error(first, "same question as on " +
                         (earlier.File == source_.Name ? "line " : earlier.File + ":") +
                         std::to_string(earlier.Line));
      }
    }

    for (int j = 1; j < 4; ++j) {
      for (int i = 0; i < j; ++i) {
        // Answers that are missing are empty and would otherwise look the same; they are reported
        // already.
        if (answer_line[i] && answer_line[j] &&
            ComparisonForm(q.Answers[i]) == ComparisonForm(q.Answers[j])) {
          Warning(answer_line[j], "answers " + std::to_string(i + 1) + " and " +
                                      std::to_string(j + 1) + " are the same");
          // At most one warning for each later answer: four equal answers give 1 and 2, 1 and 3, 1
          // and 4.
          break;
        }
      }
    }
    // Added despite errors, so a faulty source is not also reported as having no questions.
    questions_.push_back(std::move(q));
  }

  const SourceFile& source_;
  std::map<std::string, Place>& seenQuestions_;
  std::vector<QuestionFields>& questions_;
  std::vector<SourceProblem> problems_;
  std::vector<KeyLine> block_;
};

}  // namespace

std::size_t ParsedSources::ErrorCount() const {
  return std::count_if(Problems.begin(), Problems.end(),
                       [](const SourceProblem& p) { return p.Kind == Severity::Error; });
}

// Holds as long as Severity has just its two values.
std::size_t ParsedSources::WarningCount() const { return Problems.size() - ErrorCount(); }

ParsedSources ParseSources(const std::vector<SourceFile>& sources) {
  ParsedSources result;
  // Lives across the loop, which is what lets a question in one file be matched with one in an
  // earlier file.
  std::map<std::string, Place> seen_questions;
  for (const SourceFile& source : sources) {
    std::vector<SourceProblem> problems =
        FileParser(source, seen_questions, result.Questions).Parse();
    result.Problems.insert(result.Problems.end(), problems.begin(), problems.end());
  }
  // Problems of the whole set come last and carry no file or line, so FormatProblem prints their
  // message alone.
  if (result.Questions.empty())
    result.Problems.push_back({"", 0, Severity::Error, "no questions in the source"});
  if (result.Questions.size() > static_cast<std::size_t>(MaxQuestionRecords))
    result.Problems.push_back({"", 0, Severity::Error,
                               std::to_string(result.Questions.size()) +
                                   " questions; the door reads at most " +
                                   std::to_string(MaxQuestionRecords)});
  return result;
}

std::string FormatProblem(const SourceProblem& problem) {
  std::string text;
  if (!problem.File.empty()) {
    text = problem.File;
    if (problem.Line > 0) text += ":" + std::to_string(problem.Line);
    text += ": ";
  }
  if (problem.Kind == Severity::Warning) text += "warning: ";
  return text + problem.Message;
}
