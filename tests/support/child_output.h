// Runs a body in a forked child whose standard output and error both go to
// one pipe (in the order written) and whose standard input is a given
// descriptor, or /dev/null; gives back what the child wrote and how it ended.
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

struct ChildOutput {
  std::string Text;
  int Status = -1;
  bool TimedOut = false;
  int ExitCode() const { return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1; }
};

template <typename F>
ChildOutput RunInChild(F body, int stdin_fd = -1) {
  ChildOutput out;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return out;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    body();
    _exit(0);
  }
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
