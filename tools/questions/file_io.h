// Whole-file reads and replacing writes on the host.
#pragma once

#include <string>
#include <string_view>

struct FileResult {
  bool Ok = true;
  std::string Message;  // "cannot ... PATH: reason" when not Ok
};

// What a read takes before it stops with an error instead of growing
// without end (a device such as /dev/zero, a file with no line ends): the
// longest line (0: lines are not counted) and the whole size.
struct ReadLimits {
  std::size_t MaxLineBytes = 0;
  std::size_t MaxFileBytes = 0;
};
// A source file: no line longer than a few KiB; a whole set of questions
// is a few MiB at most.
constexpr ReadLimits SourceLimits = {4096, 64u << 20};
// A question file: the door reads 32,767 records of 247 bytes at most.
constexpr ReadLimits QuestionFileLimits = {0, 16u << 20};

// Reads the whole file within the limits. An over-long line is reported as
// "PATH:LINE: ..." naming its line; an over-large file as "cannot read ...".
FileResult ReadWholeFile(const std::string& path, std::string& bytes, ReadLimits limits);

// Writes a temporary file beside `path`, flushes it to the disk and renames it
// over `path`: a reader (or a door that starts meanwhile) finds the old file
// or the new one, never a part. On failure `path` is left as it was and the
// temporary file is gone.
FileResult ReplaceFile(const std::string& path, std::string_view bytes);
