/*
 * Runs the build, check and dump commands. RunQuestionsTool answers a call for help, has
 * ParseCommandLine fill and check a CommandLine, and passes it to the function for that command.
 * Build and Check share ReadSources and CheckSources, so they accept the same sources. Build and
 * Dump finish their checks before they replace an output file. Results go to one stream, problems
 * to the other, and the returned number is the exit code.
 */
#include "questions/tool.h"

#include <algorithm>
#include <optional>

#include "questions/file_io.h"
#include "questions/record_codec.h"
#include "questions/source_parser.h"
#include "questions/source_writer.h"

namespace {

constexpr const char* kProgram = "zorbelix-questions";

constexpr const char* kUsage =
    "Usage:\n"
    "  zorbelix-questions build SOURCE [SOURCE...] -o OUTPUT\n"
    "      Check the sources and, only if there is no problem, write the\n"
    "      question file OUTPUT (such as ZORBELIX.DAT) from them.\n"
    "  zorbelix-questions check SOURCE [SOURCE...]\n"
    "      Report every problem in the sources as FILE:LINE: message.\n"
    "  zorbelix-questions dump FILE [-o SOURCE]\n"
    "      Turn a question file back into source text (to standard output\n"
    "      unless -o is given).\n"
    "  zorbelix-questions --help\n"
    "\n"
    "Sources are UTF-8 text; docs/questions.md describes their form.\n"
    "Exit status: 0 done, 1 problems found or a file could not be read or\n"
    "written, 2 wrong command line.\n";

struct CommandLine {
  std::string Command;
  std::vector<std::string> Files;
  // Empty when -o was not given. ParseCommandLine lets no build through without it, which is why
  // Build reads it unchecked; Dump takes empty to mean standard output.
  std::optional<std::string> Output;
};

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

int UsageError(std::ostream& err, const std::string& message) {
  err << kProgram << ": " << message << "\n\n" << kUsage;
  return ToolUsage;
}

// Returns an empty text when the command line is good.
std::string ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line) {
  // The caller must have ruled out an empty argument list before this first element is read.
  line.Command = arguments[0];
  bool options_ended = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // After "--" an argument is a file name even if it starts with a dash, so "check -- -o" reads
    // a file called -o.
    if (!options_ended && a == "--") {
      options_ended = true;
    } else if (!options_ended && a == "-o") {
      if (i + 1 == arguments.size()) return "-o needs a file name";
      if (line.Output) return "-o given twice";
      // The increment steps over the name, so the loop does not also count it as a source file.
      // The name is taken as it stands, even with a dash in front.
      line.Output = arguments[++i];
    } else if (!options_ended && a.size() > 1 && a[0] == '-') {
      return "unknown option " + a;
    } else {
      // A lone "-" ends up here too, as an ordinary file name, because an option must have more
      // than one character.
      line.Files.push_back(a);
    }
  }
  if (line.Command == "build") {
    if (line.Files.empty()) return "build needs at least one source file";
    if (!line.Output) return "build needs -o OUTPUT";
  } else if (line.Command == "check") {
    if (line.Files.empty()) return "check needs at least one source file";
    if (line.Output) return "check writes nothing; -o is for build and dump";
  } else if (line.Command == "dump") {
    if (line.Files.size() != 1) return "dump takes exactly one question file";
  } else {
    return "unknown command " + line.Command;
  }
  return "";
}

// Goes on after a failed read, so that one run names all the unreadable files. A failed file still
// gets an entry in sources, so callers must stop on false before parsing.
bool ReadSources(const std::vector<std::string>& names, std::vector<SourceFile>& sources,
                 std::ostream& err) {
  bool ok = true;
  for (const std::string& name : names) {
    SourceFile source{name, ""};
    FileResult read = ReadWholeFile(name, source.Text, SourceLimits);
    if (!read.Ok) {
      err << kProgram << ": " << read.Message << "\n";
      ok = false;
    }
    sources.push_back(std::move(source));
  }
  return ok;
}

// Checks and reports; the questions are fit to write only when this is true.
bool CheckSources(const std::vector<SourceFile>& sources, ParsedSources& parsed,
                  std::ostream& err) {
  parsed = ParseSources(sources);
  for (const SourceProblem& problem : parsed.Problems) err << FormatProblem(problem) << "\n";
  // Warnings are printed above but do not count here: sources with one warning and no error pass,
  // and Check then reports "no problems (1 warning)".
  return parsed.ErrorCount() == 0;
}

std::string WarningNote(std::size_t warnings) {
  return warnings ? " (" + Plural(warnings, "warning") + ")" : "";
}

int Check(const CommandLine& line, std::ostream& out, std::ostream& err) {
  std::vector<SourceFile> sources;
  if (!ReadSources(line.Files, sources, err)) return ToolProblems;
  ParsedSources parsed;
  if (!CheckSources(sources, parsed, err)) {
    err << Plural(parsed.ErrorCount(), "problem") << " found.\n";
    return ToolProblems;
  }
  out << Plural(parsed.Questions.size(), "question") << ", no problems"
      << WarningNote(parsed.WarningCount()) << ".\n";
  return ToolOk;
}

int Build(const CommandLine& line, std::ostream& out, std::ostream& err) {
  std::vector<SourceFile> sources;
  if (!ReadSources(line.Files, sources, err)) return ToolProblems;
  ParsedSources parsed;
  if (!CheckSources(sources, parsed, err)) {
    err << Plural(parsed.ErrorCount(), "problem") << " found; " << *line.Output
        << " is not written.\n";
    return ToolProblems;
  }
  // The first step that touches the output; each earlier failure has returned already, leaving an
  // old file as it was.
  FileResult written = ReplaceFile(*line.Output, EncodeQuestions(parsed.Questions));
  if (!written.Ok) {
    err << kProgram << ": " << written.Message << "\n";
    return ToolProblems;
  }
  out << "Wrote " << Plural(parsed.Questions.size(), "question") << " to " << *line.Output << ".\n";
  return ToolOk;
}

int Dump(const CommandLine& line, std::ostream& out, std::ostream& err) {
  const std::string& name = line.Files[0];
  std::string bytes;
  if (FileResult read = ReadWholeFile(name, bytes, QuestionFileLimits); !read.Ok) {
    err << kProgram << ": " << read.Message << "\n";
    return ToolProblems;
  }
  DecodedQuestions decoded = DecodeQuestions(bytes);
  // A file of 500 bytes holds two records of 247, which is 494 bytes, and 6 are left over. They
  // bring a warning but do not change the exit code.
  if (decoded.TrailingBytes)
    err << name << ": warning: " << Plural(decoded.TrailingBytes, "byte")
        << " after the last whole record (the size, " << bytes.size() << ", is not a multiple of "
        << QuestionRecordSize << "); the door never reads them\n";
  // The writer runs even if decoding found problems, so that one run reports both kinds.
  WrittenSource written = WriteSource(decoded.Questions);
  std::vector<RecordProblem> problems = decoded.Problems;
  problems.insert(problems.end(), written.Problems.begin(), written.Problems.end());
  // Brings the two lists together by record. The sort must be stable: within one record the
  // decoding problems stay ahead of the writer's, and each list keeps its own order.
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const RecordProblem& a, const RecordProblem& b) { return a.Index < b.Index; });
  std::size_t errors = 0;
  for (const RecordProblem& p : problems) {
    err << name << ": " << (p.Kind == Severity::Warning ? "warning: " : "") << RecordName(p.Index)
        << ": " << p.Message << "\n";
    // Only errors stop the dump; with warnings alone the text is still written.
    if (p.Kind == Severity::Error) ++errors;
  }
  if (errors) {
    err << Plural(errors, "problem") << " found; nothing is written.\n";
    return ToolProblems;
  }
  if (!line.Output) {
    // No "Wrote ..." line follows here, since it would become part of the source text on the same
    // stream.
    out << written.Text;
    return ToolOk;
  }
  if (FileResult saved = ReplaceFile(*line.Output, written.Text); !saved.Ok) {
    err << kProgram << ": " << saved.Message << "\n";
    return ToolProblems;
  }
  out << "Wrote " << Plural(decoded.Questions.size(), "question") << " to " << *line.Output
      << ".\n";
  return ToolOk;
}

}  // namespace

int RunQuestionsTool(const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err) {
  // Help is looked for before the command line is checked, so "build -h" prints the usage with
  // code 0 instead of complaining about missing files. The search ends at "--", after which "-h"
  // can be a file name.
  for (const std::string& a : arguments) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      out << kUsage;
      return ToolOk;
    }
  }
  if (arguments.empty()) return UsageError(err, "no command given");
  CommandLine line;
  if (std::string problem = ParseCommandLine(arguments, line); !problem.empty())
    return UsageError(err, problem);
  if (line.Command == "build") return Build(line, out, err);
  if (line.Command == "check") return Check(line, out, err);
  // ParseCommandLine has turned away all other command names, so this can only be dump.
  return Dump(line, out, err);
}
