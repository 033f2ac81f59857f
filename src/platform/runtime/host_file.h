// Files the platform opens by name on the host itself (the config file, the
// sysop's log): a FIFO without a writer, or a device, at such a name must
// not hold the program in open() or read() for ever.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

enum class DevicesToo { No, Yes };

// Opens `path` with `flags` and `mode`, closed on exec, never waiting in the
// open itself, and hands the descriptor back blocking. Only a regular file
// is kept (with DevicesToo::Yes a character device too): for anything else
// -1 and `not_a_file`, such as "it is a FIFO, not a file"; for an open the
// host refuses, -1 and errno. `st`, when given, gets what the open found.
int OpenHostFile(const std::string& path, int flags, mode_t mode, DevicesToo devices,
                 std::string& not_a_file, struct stat* st = nullptr);
