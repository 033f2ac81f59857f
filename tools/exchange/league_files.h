// The league's files through the DOS layer: whole reads within a bound, the
// replacing write the bulletins use, folders made where missing, a folder's
// names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/pstring.h"

// Reads the whole file, never more than `most` bytes: 0 or the DOS error;
// `larger` when the file holds more than that.
uint16_t ReadFileBytes(const PString& name, std::size_t most, std::string& bytes, bool& larger);
// Replaces the file with the bytes, whole or not at all.
uint16_t WriteFileBytes(const PString& name, std::string_view bytes);
// Whether a folder stands at the name (which may end in a separator).
bool FolderIsThere(const PString& folder);
// Makes the folder unless there is one.
uint16_t EnsureFolder(const PString& folder);
// The names of the files in `folder` that match `pattern`, in name order.
std::vector<std::string> FileNamesIn(const PString& folder, const char* pattern);
