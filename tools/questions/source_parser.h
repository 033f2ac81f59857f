// The sysop's question source: UTF-8 text, one block of keyed lines per
// question ("Q:", "1:" to "4:", "A:"), blocks apart by blank lines, '#' comments.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "questions/question_fields.h"

struct SourceFile {
  std::string Name;  // as the sysop gave it; problems are reported against it
  std::string Text;
};

struct SourceProblem {
  std::string File;  // empty for a problem of the whole set
  int Line = 0;      // from 1; 0 when no single line is to blame
  Severity Kind = Severity::Error;
  std::string Message;
};

struct ParsedSources {
  std::vector<QuestionFields> Questions;  // one per block; fit to build only without errors
  std::vector<SourceProblem> Problems;    // by file in the order given, then by line
  std::size_t ErrorCount() const;
  std::size_t WarningCount() const;
};

// Every problem of every file, found at once; nothing stops at the first.
ParsedSources ParseSources(const std::vector<SourceFile>& sources);

// "FILE:LINE: message", "FILE:LINE: warning: message", or the message alone.
std::string FormatProblem(const SourceProblem& problem);
