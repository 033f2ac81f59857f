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
