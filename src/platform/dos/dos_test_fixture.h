// A fresh temporary folder as the current directory, the DOS layer at
// power-on, and helpers for files on disk and for child processes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "file_bytes.h"
#include "platform/config/config.h"
#include "platform/dos/dos.h"
#include "scratch_folder.h"

namespace dostest {

using ::ReadBytes;
using ::WriteBytes;

using ::Exists;
using ::FolderNames;

// Runs `body` in a child process; returns the 16-bit numbers it reported.
// The child inherits the parent's handles but only its own opens count.
inline std::vector<uint16_t> InChild(const std::function<void(std::vector<uint16_t>&)>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = StartChild([&] {
    close(pipe_fds[0]);
    std::vector<uint16_t> results;
    body(results);
    (void)!write(pipe_fds[1], results.data(), results.size() * sizeof(uint16_t));
    return 0;
  });
  close(pipe_fds[1]);
  std::vector<uint16_t> results;
  uint16_t value;
  while (read(pipe_fds[0], &value, sizeof value) == sizeof value) results.push_back(value);
  close(pipe_fds[0]);
  EXPECT_EQ(WaitForChild(pid), 0) << "child failed";
  return results;
}

// A child that opens `name` with `mode` and holds it until Release(); with
// `uid`, as that user.
class HeldByChild {
 public:
  HeldByChild(const std::string& name, uint8_t mode, int uid = -1) {
    if (pipe(to_parent_) != 0 || pipe(to_child_) != 0) return;
    pid_ = StartChild([&] {
      close(to_parent_[0]);
      close(to_child_[1]);
      DosHandle h;
      uint16_t code = 0xFFFE;
      if (uid < 0 || (setgid(uid) == 0 && setuid(uid) == 0)) code = DosOpen(name, mode, h);
      (void)!write(to_parent_[1], &code, sizeof code);
      char c;
      (void)!read(to_child_[0], &c, 1);
      return 0;
    });
    close(to_parent_[1]);
    close(to_child_[0]);
    if (read(to_parent_[0], &open_result_, sizeof open_result_) != sizeof open_result_)
      open_result_ = 0xFFFF;
  }
  ~HeldByChild() { Release(); }
  uint16_t OpenResult() const { return open_result_; }
  // Lets the child end; its handle goes with it.
  void Release() {
    if (pid_ <= 0) return;
    char c = 0;
    (void)!write(to_child_[1], &c, 1);
    WaitForChild(pid_);
    close(to_parent_[0]);
    close(to_child_[1]);
    pid_ = 0;
  }

 private:
  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  pid_t pid_ = 0;
  uint16_t open_result_ = 0xFFFF;
};

}  // namespace dostest

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.Enter("zorbelix-dos");
    folder_ = scratch_.Path();
    ResetConfig();
    ResetDos();
  }

  void TearDown() override {
    ResetDos();
    ResetConfig();
    scratch_.Leave();
  }

  ScratchFolder scratch_;
  std::string folder_;
};
