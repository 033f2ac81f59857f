// A fresh temporary folder as the current directory for one test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  // Makes /tmp/<prefix>-XXXXXX and works in it.
  void Enter(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  // Back to the folder before, and the scratch folder removed.
  void Leave() {
    if (path_.empty()) return;
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
    path_.clear();
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};
