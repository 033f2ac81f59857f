// The one place where a host error becomes a DOS error number.
#pragma once

#include <cstdint>
#include <string>

// `host_path` is the path the failing call was given, if any: a missing entry
// is "file not found" (2) when its folder exists and "path not found" (3)
// when the folder itself is missing.
uint16_t DosErrorFromErrno(int error, const std::string& host_path = std::string());
