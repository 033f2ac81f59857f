#include "platform/runtime/events.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/runtime/halt.h"

SafePointGate g_safe_point_gate;
int g_idle_probes = 0;
uint64_t g_activity = 0;
volatile int g_safe_point_signal = 0;

namespace {
constexpr int64_t kNsPerMs = 1000000;

std::vector<SafePointHook> g_safe_point_hooks;
std::vector<void (*)()> g_before_wait;
struct Watch {
  int fd;
  DescriptorReady on_ready;
};
std::vector<Watch> g_watches;
std::vector<Watch> g_write_watches;
std::multiset<int64_t> g_wakes;  // host clock only, milliseconds
std::vector<DeadlineSource> g_deadlines;
uint64_t g_resets = 0;
uint64_t g_idle_waits = 0;
uint64_t g_descriptor_polls = 0;
std::multimap<int64_t, std::function<void()>> g_timers;

int g_signal_pipe[2] = {-1, -1};
int g_termination_code = 0;
bool g_termination_acted = false;

void OnSignal(int sig) {
  g_safe_point_signal = sig;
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
  if (g_safe_point_signal == 0 || g_termination_acted || Halting()) return;
  g_termination_acted = true;
  DrainSignalPipe();
  Halt(g_termination_code);
}

// The hooks added last run first: the lines, opened after the screen, send
// the caller's bytes before the sysop's copy is drawn.
void RunBeforeWaitHooks() {
  for (auto hook = g_before_wait.rbegin(); hook != g_before_wait.rend(); ++hook) (*hook)();
}

// Shortens a wait to the earliest wake-up asked for; forgets those past.
int64_t WithWakes(int64_t timeout_ns) {
  if (g_wakes.empty()) return timeout_ns;
  int64_t now = ClockMonotonicNs();
  while (!g_wakes.empty() && *g_wakes.begin() * kNsPerMs <= now) g_wakes.erase(g_wakes.begin());
  if (g_wakes.empty()) return timeout_ns;
  int64_t left = *g_wakes.begin() * kNsPerMs - now;
  return left < timeout_ns ? left : timeout_ns;
}

// Waits on the watched descriptors and the signal pipe; runs the ready ones.
void PollDescriptors(int64_t timeout_ns) {
  ++g_descriptor_polls;
  g_safe_point_gate.Passing = 0;
  timeout_ns = WithWakes(timeout_ns);
  if (timeout_ns < 0) timeout_ns = 0;
  timespec timeout{static_cast<time_t>(timeout_ns / 1000000000),
                   static_cast<long>(timeout_ns % 1000000000)};
  // A wait watches a handful of descriptors: kept off the heap, since a
  // waiting door comes here every second and a key's wake-up starts here.
  constexpr std::size_t kFew = 16;
  std::size_t count = g_watches.size() + g_write_watches.size() + (g_signal_pipe[0] >= 0);
  std::array<pollfd, kFew> few_fds;
  std::vector<pollfd> many_fds;
  pollfd* fds = few_fds.data();
  if (count > kFew) {
    many_fds.resize(count);
    fds = many_fds.data();
  }
  std::size_t n_fds = 0;
  for (const Watch& w : g_watches) fds[n_fds++] = {w.fd, POLLIN, 0};
  for (const Watch& w : g_write_watches) fds[n_fds++] = {w.fd, POLLOUT, 0};
  if (g_signal_pipe[0] >= 0) fds[n_fds++] = {g_signal_pipe[0], POLLIN, 0};
  if (n_fds == 0) {
    if (timeout_ns > 0) nanosleep(&timeout, nullptr);
    return;
  }
  int n = ppoll(fds, n_fds, &timeout, nullptr);
  if (n <= 0) return;
  // Copies: a callback may unwatch its descriptor.
  std::array<Watch, kFew> few_watches;
  std::vector<Watch> many_watches;
  Watch* watches = few_watches.data();
  std::size_t n_watches = g_watches.size() + g_write_watches.size();
  if (n_watches > kFew) {
    many_watches.resize(n_watches);
    watches = many_watches.data();
  }
  std::copy(g_watches.begin(), g_watches.end(), watches);
  std::copy(g_write_watches.begin(), g_write_watches.end(), watches + g_watches.size());
  std::size_t readers = g_watches.size();
  for (std::size_t i = 0; i < n_watches; ++i) {
    short wanted = i < readers ? (POLLIN | POLLHUP | POLLERR) : (POLLOUT | POLLHUP | POLLERR);
    if (fds[i].revents & wanted) watches[i].on_ready(watches[i].fd);
  }
}
}  // namespace

namespace {
void UpdateGate() {
  g_safe_point_gate.Sole = g_safe_point_hooks.size() == 1 ? g_safe_point_hooks.front() : nullptr;
  g_safe_point_gate.Passing = 0;
}
}  // namespace

void SafePointSlowly() {
  if (g_safe_point_signal != 0) ActOnSignal();
  if (g_safe_point_gate.Busy) return;
  g_safe_point_gate.Busy = true;
  // Copy: a hook may add or remove hooks. The copy stays off the heap while
  // the hooks are few.
  constexpr std::size_t kFew = 8;
  std::size_t n = g_safe_point_hooks.size();
  if (n <= kFew) {
    SafePointHook few[kFew];
    for (std::size_t i = 0; i < n; ++i) few[i] = g_safe_point_hooks[i];
    for (std::size_t i = 0; i < n; ++i) few[i]();
  } else {
    std::vector<SafePointHook> hooks = g_safe_point_hooks;
    for (SafePointHook h : hooks) h();
  }
  g_safe_point_gate.Busy = false;
}

void AddSafePointHook(SafePointHook hook) {
  if (std::find(g_safe_point_hooks.begin(), g_safe_point_hooks.end(), hook) ==
      g_safe_point_hooks.end())
    g_safe_point_hooks.push_back(hook);
  UpdateGate();
}
void RemoveSafePointHook(SafePointHook hook) {
  g_safe_point_hooks.erase(std::remove(g_safe_point_hooks.begin(), g_safe_point_hooks.end(), hook),
                           g_safe_point_hooks.end());
  UpdateGate();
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

void FlushHeldOutput() { RunBeforeWaitHooks(); }

uint64_t ActivityCount() { return g_activity; }

void IdleAfterProbes() {
  g_idle_probes = 0;
  // Up to the next whole second of the time of day.
  int ms_of_day = ClockMillisecondsOfDay();
  int wait = 1000 - ms_of_day % 1000;
  IdleWait(wait);
}

uint64_t IdleWaitCount() { return g_idle_waits; }
uint64_t DescriptorPollCount() { return g_descriptor_polls; }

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
// What a wait does with a device deadline that has passed already. On the
// host clock an idle wait ends at once, so that the safe point after it
// serves the device: a slow machine can pass a character's end between the
// safe point that saw it coming and the wait. A sleep takes a safe point
// every round, and the virtual clock passes no deadline on its own: both
// wait on.
enum class PastDeadline { EndsTheWait, WaitsOn };

// The end of a wait from `now` that may last until `end`: sooner when a
// device deadline comes first.
int64_t WaitEnd(int64_t now, int64_t end, PastDeadline past) {
  int64_t deadline = NextDeadlineNs();
  if (deadline >= 0 && deadline <= now) return past == PastDeadline::EndsTheWait ? now : end;
  return deadline > now && deadline < end ? deadline : end;
}
}  // namespace

namespace {
// What the door gave back to the heap while it was busy (start-up, a
// bulletin read, a screen painted) is given back to the system when it
// waits: each node keeps only the pages it uses.
constexpr std::size_t kFreeWorthTrimming = 32 * 1024;
constexpr int64_t kTrimmingWaitNs = 100 * kNsPerMs;
std::size_t g_free_when_trimmed = 0;
void TrimHeap() {
  // Once given back, the same free heap is not given back again at the
  // next wait: a waiting door makes no system call for it.
  struct mallinfo2 info = mallinfo2();
  if (info.fordblks < kFreeWorthTrimming || info.fordblks == g_free_when_trimmed) return;
  malloc_trim(0);
  g_free_when_trimmed = info.fordblks;
}
}  // namespace

void IdleWait(int max_ms) {
  ++g_idle_waits;
  RunBeforeWaitHooks();
  int64_t now = ClockMonotonicNs();
  int64_t end = WaitEnd(now, now + max_ms * kNsPerMs,
                        ClockIsVirtual() ? PastDeadline::WaitsOn : PastDeadline::EndsTheWait);
  // A wait for a device (a paced line's burst going out) is over in a few
  // milliseconds and comes again at once: only a wait for the caller or the
  // next second gives the heap back.
  if (!ClockIsVirtual() && end - now >= kTrimmingWaitNs) TrimHeap();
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
  RunBeforeWaitHooks();
  // On both clocks: a safe point first, then one at every moment something
  // can happen (a virtual timer, a device's deadline), so that both clocks
  // see the same bytes at the same steps.
  int64_t end = ClockMonotonicNs() + ms * kNsPerMs;
  for (;;) {
    SafePoint();
    int64_t now = ClockMonotonicNs();
    if (now >= end) break;
    int64_t until = WaitEnd(now, end, PastDeadline::WaitsOn);
    if (ClockIsVirtual()) {
      int64_t timer = NextVirtualTimer();
      if (timer >= 0 && timer * kNsPerMs <= now) {
        RunDueVirtualTimers(now / kNsPerMs);
        continue;
      }
      if (timer >= 0) until = std::min(until, timer * kNsPerMs);
      ClockAdvanceNs(until - now);
    } else {
      PollDescriptors(until - now);
    }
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
  if (g_safe_point_signal == 0) g_safe_point_signal = SIGHUP;
}

bool TerminationPending() { return g_safe_point_signal != 0 && !g_termination_acted; }

bool InterruptEndsTheCall() {
  if (g_safe_point_signal == 0) return false;  // a signal that ends nothing (SIGWINCH)
  ActOnSignal();
  return true;
}
int TerminationSignal() { return g_safe_point_signal; }
void SetTerminationCode(int code) { g_termination_code = code; }

uint64_t EventsResetCount() { return g_resets; }

void ResetEvents() {
  ++g_resets;
  g_safe_point_hooks.clear();
  UpdateGate();
  g_before_wait.clear();
  g_watches.clear();
  g_write_watches.clear();
  g_wakes.clear();
  g_deadlines.clear();
  g_idle_probes = 0;
  g_safe_point_gate.Busy = false;
  g_safe_point_gate.Passed = 0;
  g_timers.clear();
  g_safe_point_signal = 0;
  g_termination_acted = false;
  g_termination_code = 0;
  DrainSignalPipe();
}
