// Whole-file reads and replacing writes on the host.
#pragma once

#include <string>
#include <string_view>

struct FileResult {
  bool Ok = true;
  std::string Message;  // "cannot ... PATH: reason" when not Ok
};

FileResult ReadWholeFile(const std::string& path, std::string& bytes);

// Writes a temporary file beside `path`, flushes it to the disk and renames it
// over `path`: a reader (or a door that starts meanwhile) finds the old file
// or the new one, never a part. On failure `path` is left as it was and the
// temporary file is gone.
FileResult ReplaceFile(const std::string& path, std::string_view bytes);
