// Reads a whole text file through the text-file service, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textfile/textfile.h"

// Every line of an assigned record, at most `limit` of them so that a file
// that never reaches its end cannot hang a test.
inline std::vector<std::string> ReadTextLines(TextFileRecord& record, std::size_t max_length = 255,
                                              std::size_t limit = 1000) {
  std::vector<std::string> lines;
  TextReset(record);
  EXPECT_EQ(IOResult(), 0);
  while (!TextEof(record) && lines.size() < limit) {
    PString line;
    TextReadLn(record, line, max_length);
    lines.push_back(line.str());
  }
  TextClose(record);
  EXPECT_EQ(IOResult(), 0);
  return lines;
}
