// Real processes for the tests that need them: several nodes at once, a
// terminal of its own, a file held open by someone else.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/runtime/halt.h"

// Runs `body` in a child process, which ends with the body's result (100 +
// the code when it halts, 99 when it throws anything else) and never comes
// back into the test. An alarm ends a child that hangs: a safety net, never
// a measure of time.
template <typename F>
pid_t StartChild(F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  alarm(60);
  int code = 99;
  try {
    code = body();
  } catch (const HaltException& e) {
    code = 100 + e.Code;
  } catch (...) {
  }
  std::fflush(nullptr);
  _exit(code);
}

// The child's exit code, or 128 + the signal that ended it; -1 when there is
// no such child.
inline int WaitForChild(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

template <typename F>
int RunInChild(F body) {
  return WaitForChild(StartChild(body));
}

// Nodes that act at the same moment: `count` children each run `ready(n)`,
// wait at one barrier until all have, then end with `go(n)`'s result (91 or
// 92 when the barrier broke). Returns each child's exit code, in order; -1
// for all when not every child reached the barrier.
template <typename Ready, typename Go>
std::vector<int> RunTogether(int count, Ready ready, Go go) {
  int arrived_pipe[2], go_pipe[2];
  if (pipe(arrived_pipe) != 0 || pipe(go_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return std::vector<int>(static_cast<std::size_t>(count), -1);
  }
  std::vector<pid_t> children;
  for (int n = 0; n < count; ++n) {
    children.push_back(StartChild([&, n] {
      close(arrived_pipe[0]);
      close(go_pipe[1]);
      ready(n);
      char byte = 1;
      if (write(arrived_pipe[1], &byte, 1) != 1) return 91;
      if (read(go_pipe[0], &byte, 1) != 0) return 92;  // end of file is the signal
      return go(n);
    }));
  }
  close(arrived_pipe[1]);
  close(go_pipe[0]);
  char byte;
  int arrived = 0;
  while (arrived < count && read(arrived_pipe[0], &byte, 1) == 1) ++arrived;
  close(go_pipe[1]);  // all go at once
  close(arrived_pipe[0]);
  std::vector<int> codes;
  for (pid_t pid : children) codes.push_back(WaitForChild(pid));
  if (arrived != count) {
    ADD_FAILURE() << arrived << " of " << count << " children reached the barrier";
    codes.assign(codes.size(), -1);
  }
  return codes;
}

// What a child wrote on its standard output and error, in the order written,
// and how it ended.
struct ChildOutput {
  std::string Text;
  int Status = -1;
  bool TimedOut = false;
  int ExitCode() const { return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }
};

// Runs `body` in a child whose standard output and error both go to one pipe
// and whose standard input is `stdin_fd`, or /dev/null.
template <typename F>
ChildOutput RunCapturingOutput(F body, int stdin_fd = -1) {
  ChildOutput out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return out;
  }
  pid_t pid = StartChild([&] {
    int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    body();
    return 0;
  });
  close(pipe_fds[1]);
  // Generous: the machine is shared; a passing child takes milliseconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd p{pipe_fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      out.Text.append(buffer, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      out.TimedOut = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(pipe_fds[0]);
  waitpid(pid, &out.Status, 0);
  return out;
}
