// The main line's safe points and its idle waits. The door polls; at safe
// points the platform delivers interrupts, pumps lines and acts on signals,
// and when the door only polls it blocks in poll() until input or the next
// whole second, which is the finest change the door's clock can see.
#pragma once

#include <cstdint>
#include <functional>

using SafePointHook = void (*)();

// What a safe point needs to know to go straight to its one hook, kept by
// events.cpp: every port access passes here, so the usual case costs no
// call of its own.
struct SafePointGate {
  SafePointHook Sole = nullptr;  // the hook when there is exactly one
  // Safe points that may pass at once, granted by a hook that found nothing
  // to do, and how many did. The grant ends with anything that could give a
  // safe point work: a descriptor polled, a hook added or removed, the
  // virtual clock started, a reset. The two counts stand apart, so that a
  // pass is two plain additions rather than one of vector registers.
  unsigned Passing = 0;
  bool Busy = false;  // a safe point is running
  unsigned Passed = 0;
};
extern SafePointGate g_safe_point_gate;
// Set by the termination signals' handler (a signal number), else 0.
extern volatile int g_safe_point_signal;
void SafePointSlowly();

// Every port access, key test, clock read and delay passes here.
inline void SafePoint() {
  SafePointGate& gate = g_safe_point_gate;
  if (gate.Sole && !gate.Busy && g_safe_point_signal == 0) {
    gate.Busy = true;
    gate.Sole();
    gate.Busy = false;
    return;
  }
  SafePointSlowly();
}

void AddSafePointHook(SafePointHook hook);
void RemoveSafePointHook(SafePointHook hook);

// A host descriptor whose input wakes an idle wait; `on_ready` is called at a
// safe point or in the wait when the descriptor is readable.
using DescriptorReady = void (*)(int fd);
void WatchDescriptor(int fd, DescriptorReady on_ready);
void UnwatchDescriptor(int fd);
// The same for room to write: a line whose output the kernel could not take
// all at once is called back when it can take more.
void WatchWritable(int fd, DescriptorReady on_writable);
void UnwatchWritable(int fd);
// An idle wait or a sleep ends by this time (ClockMonotonicMs) at the latest,
// so that a deadline a device keeps (a modem's guard time) is seen when it
// falls due. On the virtual clock it is an empty timer.
void WakeAt(int64_t at_ms);

// An empty key test or a clock read: after a run of these with no activity in
// between, the next one waits for input or the next second. A poll loop makes
// the run in well under a millisecond; a busy door never gets there.
constexpr int kIdleProbeRun = 64;
extern int g_idle_probes;  // in a row; kept by events.cpp
void IdleAfterProbes();
// A probe that does not end a run, which is all it then does; false, with
// nothing noted, for the one that would.
inline bool NoteIdleProbeAtOnce() {
  if (g_idle_probes + 1 >= kIdleProbeRun) return false;
  ++g_idle_probes;
  return true;
}
inline void NoteIdleProbe() {
  if (!NoteIdleProbeAtOnce()) IdleAfterProbes();
}
// Output written or a key found: the door is busy, so the run starts again.
extern uint64_t g_activity;  // kept by events.cpp
inline void NoteActivity() {
  g_idle_probes = 0;
  ++g_activity;
}
// How many times activity has been noted; unchanged between two key tests
// means that nothing happened in between.
uint64_t ActivityCount();
// Called before an idle wait blocks, so that buffered output is on screen.
void AddBeforeWaitHook(void (*hook)());
// Sends what the renderers and lines hold (the before-wait hooks): also
// before host I/O that may block, so that what the door has written is not
// held up behind a file on a slow disk.
void FlushHeldOutput();

// When a device next changes by itself (ClockMonotonicNs), or -1 for never:
// a character that finishes on a line, a time-out that falls due. Idle waits
// and sleeps end there, so that the device is served when it would be.
using DeadlineSource = int64_t (*)();
void AddDeadlineSource(DeadlineSource source);
// The earliest deadline of all sources; -1 when none has one.
int64_t NextDeadlineNs();

// Blocks up to `max_ms` until a watched descriptor is readable, a signal
// arrives or a device deadline comes (virtual clock: moves the clock on
// instead, to the next timer or deadline).
void IdleWait(int max_ms);
// How many idle waits have blocked so far (for measurements).
uint64_t IdleWaitCount();
// How many times the host's descriptors have been polled by a wait or a
// sleep: whatever came in has been taken up since a count seen before.
uint64_t DescriptorPollCount();
// A delay that the door times itself: real sleep that keeps pumping, with a
// safe point at every device deadline on the way.
void SleepMs(int ms);

// Virtual timers, for tests: `action` runs when the virtual clock reaches
// `at_ms` (ClockMonotonicMs). Ignored with the host clock.
void AtVirtualTime(int64_t at_ms, std::function<void()> action);
int64_t NextVirtualTimer();  // -1 when none
void RunDueVirtualTimers(int64_t now_ms);

// SIGHUP and SIGTERM (and SIGINT, SIGQUIT) end the door through the exit
// chain at the next safe point; the code is what a lost carrier gives.
void InstallSignalHandlers();
bool TerminationPending();
// A host call that a signal interrupted (EINTR): false when it is to be
// tried again. A pending termination ends the door here, through the exit
// chain; once the chain runs, true: the call is given up, not retried.
bool InterruptEndsTheCall();
// The signal that ends (or ended) the door, SIGHUP for a line's far end that
// went away; 0 when none did.
int TerminationSignal();
// The caller is gone for good (a line's far end closed): the door ends at the
// next safe point as on SIGHUP, also where it waits without testing the
// carrier.
void EndAtNextSafePoint();
// Sets the code that a termination signal ends the door with.
void SetTerminationCode(int code);

// Back to power-on state: no hooks, no watches, no timers, no deadline
// sources, no pending signal.
void ResetEvents();
// How many resets there have been: a module that hooks in can tell from it
// when its hooks are gone.
uint64_t EventsResetCount();
