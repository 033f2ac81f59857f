// What every fuzz target shares: a scratch folder of its own as the current
// directory, the door at power-on for each input, and a check that stops the
// run with a report when an invariant breaks.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "power_on.h"

namespace fuzz {

// Made once per run, removed when the run ends; in memory where the host
// has a tmpfs for it, since a bulletin update syncs its files to the disk.
inline void EnterScratchFolder() {
  static std::string folder;
  if (!folder.empty()) return;
  std::string pattern = std::filesystem::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                            ? "/dev/shm/zorbelix-fuzz-XXXXXX"
                            : "/tmp/zorbelix-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  folder = pattern;
  std::filesystem::current_path(folder);
  atexit([] {
    std::error_code ignored;
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder, ignored);
  });
}

// The folder emptied and every module at power-on; the table of settings,
// the same for every input, is registered once.
inline void PowerOn() {
  EnterScratchFolder();
  for (const auto& e : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(e.path());
  fixture::PowerOnReset(fixture::SettingsTable::Kept);
}

inline void WriteFile(const char* name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An invariant of the code under test: a broken one is a finding, reported
// like a crash so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                      \
  do {                                                                             \
    if (!(condition)) {                                                            \
      std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                     \
    }                                                                              \
  } while (0)

// The input as a process's arguments: split at line feeds and zero bytes,
// at most `most` of them.
inline std::vector<std::string_view> ArgumentsOf(const uint8_t* data, size_t size,
                                                 std::size_t most) {
  std::vector<std::string_view> arguments;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty() && arguments.size() < most) {
    std::size_t end = rest.find_first_of(std::string_view("\n\0", 2));
    arguments.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return arguments;
}

inline bool HasControlBytes(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

}  // namespace fuzz
