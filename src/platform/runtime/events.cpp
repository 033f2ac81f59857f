#include "platform/runtime/events.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <map>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/halt.h"

namespace {
// Empty probes in a row before the door counts as idling. A poll loop makes
// this many in well under a millisecond; a busy door never gets here.
constexpr int kIdleProbeRun = 64;
constexpr int64_t kNsPerMs = 1000000;

std::vector<SafePointHook> g_hooks;
std::vector<void (*)()> g_before_wait;
struct Watch {
  int fd;
  DescriptorReady on_ready;
};
std::vector<Watch> g_watches;
std::vector<DeadlineSource> g_deadlines;
uint64_t g_resets = 0;
int g_idle_probes = 0;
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
  if (g_signal_seen == 0 || g_termination_acted) return;
  g_termination_acted = true;
  DrainSignalPipe();
  Halt(g_termination_code);
}

// Waits on the watched descriptors and the signal pipe; runs the ready ones.
void PollDescriptors(int64_t timeout_ns) {
  if (timeout_ns < 0) timeout_ns = 0;
  timespec timeout{static_cast<time_t>(timeout_ns / 1000000000),
                   static_cast<long>(timeout_ns % 1000000000)};
  std::vector<pollfd> fds;
  for (const Watch& w : g_watches) fds.push_back({w.fd, POLLIN, 0});
  if (g_signal_pipe[0] >= 0) fds.push_back({g_signal_pipe[0], POLLIN, 0});
  if (fds.empty()) {
    if (timeout_ns > 0) nanosleep(&timeout, nullptr);
    return;
  }
  int n = ppoll(fds.data(), fds.size(), &timeout, nullptr);
  if (n <= 0) return;
  // Copy: a callback may unwatch its descriptor.
  std::vector<Watch> watches = g_watches;
  for (std::size_t i = 0; i < watches.size() && i < fds.size(); ++i)
    if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) watches[i].on_ready(watches[i].fd);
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

void AddBeforeWaitHook(void (*hook)()) {
  if (std::find(g_before_wait.begin(), g_before_wait.end(), hook) == g_before_wait.end())
    g_before_wait.push_back(hook);
}

void NoteActivity() { g_idle_probes = 0; }

void NoteIdleProbe() {
  if (++g_idle_probes < kIdleProbeRun) return;
  g_idle_probes = 0;
  // Up to the next whole second of the time of day.
  int ms_of_day = ClockMillisecondsOfDay();
  int wait = 1000 - ms_of_day % 1000;
  IdleWait(wait);
}

uint64_t IdleWaitCount() { return g_idle_waits; }

void AddDeadlineSource(DeadlineSource source) {
  if (std::find(g_deadlines.begin(), g_deadlines.end(), source) == g_deadlines.end())
    g_deadlines.push_back(source);
}

int64_t NextDeadlineNs() {
  int64_t next = -1;
  for (DeadlineSource source : g_deadlines) {
    int64_t at = source();
    if (at >= 0 && (next < 0 || at < next)) next = at;
  }
  return next;
}

namespace {
// The end of a wait from `now` that may last until `end`: sooner when a
// device deadline comes first. A deadline already past is left to the next
// safe point.
int64_t WaitEnd(int64_t now, int64_t end) {
  int64_t deadline = NextDeadlineNs();
  return deadline > now && deadline < end ? deadline : end;
}
}  // namespace

void IdleWait(int max_ms) {
  ++g_idle_waits;
  for (auto hook : g_before_wait) hook();
  int64_t now = ClockMonotonicNs();
  int64_t end = WaitEnd(now, now + max_ms * kNsPerMs);
  if (ClockIsVirtual()) {
    int64_t timer = NextVirtualTimer();
    if (timer >= 0) end = std::min(end, std::max(timer * kNsPerMs, now));
    if (end > now)
      ClockAdvanceNs(end - now);
    else
      RunDueVirtualTimers(now / kNsPerMs);
    return;
  }
  PollDescriptors(end - now);
  ActOnSignal();
}

void SleepMs(int ms) {
  // A loop that sleeps sets its own pace; only one that polls without a
  // pause is spinning and wants an idle wait.
  NoteActivity();
  for (auto hook : g_before_wait) hook();
  int64_t end = ClockMonotonicNs() + ms * kNsPerMs;
  for (;;) {
    SafePoint();
    int64_t now = ClockMonotonicNs();
    if (now >= end) break;
    if (ClockIsVirtual())
      ClockAdvanceNs(WaitEnd(now, end) - now);
    else
      PollDescriptors(WaitEnd(now, end) - now);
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

bool TerminationPending() { return g_signal_seen != 0 && !g_termination_acted; }
void SetTerminationCode(int code) { g_termination_code = code; }

uint64_t EventsResetCount() { return g_resets; }

void ResetEvents() {
  ++g_resets;
  g_hooks.clear();
  g_before_wait.clear();
  g_watches.clear();
  g_deadlines.clear();
  g_idle_probes = 0;
  g_in_safe_point = false;
  g_timers.clear();
  g_signal_seen = 0;
  g_termination_acted = false;
  g_termination_code = 0;
  DrainSignalPipe();
}
