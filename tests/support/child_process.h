// Real processes for the tests that need them: several nodes at once, a
// terminal of its own, a file held open by someone else.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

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
