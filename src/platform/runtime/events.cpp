#include "platform/runtime/events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <set>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/halt.h"

namespace {
// Empty probes in a row before the door counts as idling. A poll loop makes
// this many in well under a millisecond; a busy door never gets here.
constexpr int kIdleProbeRun = 64;

std::vector<SafePointHook> g_hooks;
std::vector<void (*)()> g_before_wait;
struct Watch {
  int fd;
  DescriptorReady on_ready;
};
std::vector<Watch> g_watches;
std::vector<Watch> g_write_watches;
std::multiset<int64_t> g_wakes;  // host clock only
int g_idle_probes = 0;
uint64_t g_activity = 0;
uint64_t g_idle_waits = 0;
bool g_in_safe_point = false;
std::multimap<int64_t, std::function<void()>> g_timers;

int g_signal_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signal_seen = 0;
int g_termination_code = 0;
bool g_termination_acted = false;

void OnSignal(int sig) {
  g_signal_seen = sig;
  if (g_signal_pipe[1] >= 0) {
    int saved = errno;
    char b = 1;
    (void)!write(g_signal_pipe[1], &b, 1);
    errno = saved;
  }
}

void DrainSignalPipe() {
  if (g_signal_pipe[0] < 0) return;
  char buf[64];
  while (read(g_signal_pipe[0], buf, sizeof buf) > 0) {
  }
}

void ActOnSignal() {
  // Once the program is ending (the exit chain runs), a hang-up or a signal
  // must not start another end and change the exit code.
  if (g_signal_seen == 0 || g_termination_acted || Halting()) return;
  g_termination_acted = true;
  DrainSignalPipe();
  Halt(g_termination_code);
}

// Shortens a wait to the earliest wake-up asked for; forgets those past.
int WithWakes(int timeout_ms) {
  if (g_wakes.empty()) return timeout_ms;
  int64_t now = ClockMonotonicMs();
  while (!g_wakes.empty() && *g_wakes.begin() <= now) g_wakes.erase(g_wakes.begin());
  if (g_wakes.empty()) return timeout_ms;
  int64_t left = *g_wakes.begin() - now;
  return left < timeout_ms ? static_cast<int>(left) : timeout_ms;
}

// Waits on the watched descriptors and the signal pipe; runs the ready ones.
void PollDescriptors(int timeout_ms) {
  timeout_ms = WithWakes(timeout_ms);
  std::vector<pollfd> fds;
  for (const Watch& w : g_watches) fds.push_back({w.fd, POLLIN, 0});
  for (const Watch& w : g_write_watches) fds.push_back({w.fd, POLLOUT, 0});
  if (g_signal_pipe[0] >= 0) fds.push_back({g_signal_pipe[0], POLLIN, 0});
  if (fds.empty()) {
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return;
  }
  int n = poll(fds.data(), fds.size(), timeout_ms);
  if (n <= 0) return;
  // Copies: a callback may unwatch its descriptor.
  std::vector<Watch> watches = g_watches;
  std::vector<Watch> write_watches = g_write_watches;
  std::size_t i = 0;
  for (const Watch& w : watches) {
    if (fds[i++].revents & (POLLIN | POLLHUP | POLLERR)) w.on_ready(w.fd);
  }
  for (const Watch& w : write_watches) {
    if (fds[i++].revents & (POLLOUT | POLLHUP | POLLERR)) w.on_ready(w.fd);
  }
}
}  // namespace

void SafePoint() {
  ActOnSignal();
  if (g_in_safe_point) return;
  g_in_safe_point = true;
  // Copy: a hook may add or remove hooks.
  std::vector<SafePointHook> hooks = g_hooks;
  for (SafePointHook h : hooks) h();
  g_in_safe_point = false;
}

void AddSafePointHook(SafePointHook hook) {
  if (std::find(g_hooks.begin(), g_hooks.end(), hook) == g_hooks.end()) g_hooks.push_back(hook);
}
void RemoveSafePointHook(SafePointHook hook) {
  g_hooks.erase(std::remove(g_hooks.begin(), g_hooks.end(), hook), g_hooks.end());
}

void WatchDescriptor(int fd, DescriptorReady on_ready) {
  UnwatchDescriptor(fd);
  g_watches.push_back({fd, on_ready});
}
void UnwatchDescriptor(int fd) {
  g_watches.erase(std::remove_if(g_watches.begin(), g_watches.end(),
                                 [fd](const Watch& w) { return w.fd == fd; }),
                  g_watches.end());
}

void WatchWritable(int fd, DescriptorReady on_writable) {
  UnwatchWritable(fd);
  g_write_watches.push_back({fd, on_writable});
}
void UnwatchWritable(int fd) {
  g_write_watches.erase(std::remove_if(g_write_watches.begin(), g_write_watches.end(),
                                       [fd](const Watch& w) { return w.fd == fd; }),
                        g_write_watches.end());
}

void WakeAt(int64_t at_ms) {
  if (ClockIsVirtual())
    AtVirtualTime(at_ms, [] {});
  else
    g_wakes.insert(at_ms);
}

void AddBeforeWaitHook(void (*hook)()) {
  if (std::find(g_before_wait.begin(), g_before_wait.end(), hook) == g_before_wait.end())
    g_before_wait.push_back(hook);
}

void NoteActivity() {
  g_idle_probes = 0;
  ++g_activity;
}

uint64_t ActivityCount() { return g_activity; }

void NoteIdleProbe() {
  if (++g_idle_probes < kIdleProbeRun) return;
  g_idle_probes = 0;
  // Up to the next whole second of the time of day.
  int ms_of_day = ClockMillisecondsOfDay();
  int wait = 1000 - ms_of_day % 1000;
  IdleWait(wait);
}

uint64_t IdleWaitCount() { return g_idle_waits; }

void IdleWait(int max_ms) {
  ++g_idle_waits;
  for (auto hook : g_before_wait) hook();
  if (ClockIsVirtual()) {
    int64_t now = ClockMonotonicMs();
    int64_t next = NextVirtualTimer();
    int64_t step = max_ms;
    if (next >= 0 && next - now < step) step = std::max<int64_t>(next - now, 0);
    if (step > 0)
      ClockAdvanceMs(step);
    else
      RunDueVirtualTimers(now);
    return;
  }
  PollDescriptors(max_ms);
  ActOnSignal();
}

void SleepMs(int ms) {
  // A loop that sleeps sets its own pace; only one that polls without a
  // pause is spinning and wants an idle wait.
  NoteActivity();
  for (auto hook : g_before_wait) hook();
  if (ClockIsVirtual()) {
    // As a host sleep: a safe point first, then one at every moment
    // something can happen (a timer), so both clocks see the same bytes at
    // the same steps.
    int64_t end = ClockMonotonicMs() + ms;
    for (;;) {
      SafePoint();
      int64_t now = ClockMonotonicMs();
      if (now >= end) return;
      int64_t next = NextVirtualTimer();
      if (next >= 0 && next <= now) {
        RunDueVirtualTimers(now);
        continue;
      }
      ClockAdvanceMs(next > now && next < end ? next - now : end - now);
    }
  }
  int64_t end = ClockMonotonicMs() + ms;
  for (;;) {
    SafePoint();
    int64_t left = end - ClockMonotonicMs();
    if (left <= 0) break;
    PollDescriptors(static_cast<int>(left));
  }
}

void AtVirtualTime(int64_t at_ms, std::function<void()> action) {
  g_timers.emplace(at_ms, std::move(action));
}

int64_t NextVirtualTimer() { return g_timers.empty() ? -1 : g_timers.begin()->first; }

void RunDueVirtualTimers(int64_t now_ms) {
  while (!g_timers.empty() && g_timers.begin()->first <= now_ms) {
    auto action = std::move(g_timers.begin()->second);
    g_timers.erase(g_timers.begin());
    action();
  }
}

void InstallSignalHandlers() {
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void EndAtNextSafePoint() {
  if (g_signal_seen == 0) g_signal_seen = SIGHUP;
}

bool TerminationPending() { return g_signal_seen != 0 && !g_termination_acted; }
int TerminationSignal() { return g_signal_seen; }
void SetTerminationCode(int code) { g_termination_code = code; }

void ResetEvents() {
  g_hooks.clear();
  g_before_wait.clear();
  g_watches.clear();
  g_write_watches.clear();
  g_wakes.clear();
  g_idle_probes = 0;
  g_in_safe_point = false;
  g_timers.clear();
  g_signal_seen = 0;
  g_termination_acted = false;
  g_termination_code = 0;
  DrainSignalPipe();
}
