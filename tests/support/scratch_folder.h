// A fresh temporary folder for one test: worked in (Enter) or only used by
// path, removed with everything in it when the test is done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_bytes.h"

class ScratchFolder {
 public:
  ScratchFolder() = default;
  // Makes /tmp/<prefix>-XXXXXX, without working in it.
  explicit ScratchFolder(const std::string& prefix) { Make(prefix); }
  ~ScratchFolder() { Leave(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes the folder and works in it.
  void Enter(const std::string& prefix) {
    Make(prefix);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  // Back to the folder before, if it was entered, and the folder removed.
  void Leave() {
    if (path_.empty()) return;
    if (!previous_.empty()) std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
    previous_.clear();
  }

  const std::string& Path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    WriteBytes(Path(name), bytes);
  }
  std::string Read(const std::string& name) const { return ReadBytes(Path(name)); }
  std::vector<std::string> Names() const { return FolderNames(path_); }

 private:
  void Make(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a scratch folder";
    path_ = pattern;
  }

  std::string path_;
  std::filesystem::path previous_;
};
