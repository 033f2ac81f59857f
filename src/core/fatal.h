// A file error that the program does not test itself ends it: one line on the
// local screen naming the operation, the file and the DOS error number, then
// the exit code is that number.
#pragma once

#include <cstdint>

#include "platform/runtime/pstring.h"

[[noreturn]] void FatalIoError(const char* operation, const PString& file, uint16_t code);
