// What a node costs the machine: output speed to the local screen and
// through the emulated serial port, and how often a node that waits for its
// caller wakes and how much CPU it burns.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "core/door_state.h"
#include "door/output.h"
#include "game/questions.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/scripted_line.h"
#include "platform/pc/machine.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "power_on.h"
#include "serial/serial.h"

namespace {

// Every module at power-on, as the tests start, but on the host's clock, with
// the text window above the status line.
void Reset() {
  fixture::PowerOnReset();
  ClockUseHost();
  ConsoleWindow(1, 1, 80, 24);
}

// Voluntary context switches: each is the process blocking in the kernel,
// whatever made it (the door's own count sees only its idle waits).
double VoluntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_nvcsw);
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A question screen's worth of coloured lines to the headless local screen.
void BM_WriteColourLine(benchmark::State& state) {
  Reset();
  DoorState.CallerHasAnsi = state.range(0) != 0;
  PString line("<1> Mercury                         <2> Venus");
  for (auto _ : state) WriteColourLn(line, Colour::Magenta, Blink::Off);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (line.size() + 2));
}
BENCHMARK(BM_WriteColourLine)->Arg(0)->Arg(1);

// The same line to a caller on COM1 through the driver's direct path and the
// emulated 16550A, with CTS checked per character, on an unpaced port (a
// telnet caller's). A real line at 115200 bit/s takes about 4 ms for it; the
// emulation must be far quicker.
void BM_RemoteWriteLine(benchmark::State& state) {
  Reset();
  ScriptedLine caller;
  AttachLine(1, &caller, Pacing::Unpaced);
  DoorState.RemoteMode = true;
  DoorState.ComPort = 1;
  DoorState.PortSpeed = 38400;
  StartPort();
  DoorState.CallerHasAnsi = state.range(0) != 0;
  PString line("<1> Mercury                         <2> Venus");
  for (auto _ : state) {
    WriteColourLn(line, Colour::Magenta, Blink::Off);
    if (caller.Sent().size() > (1 << 20)) caller.TakeSent();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * (line.size() + 2));
  ClosePort(UartRestore::AsFound);
  AttachLine(1, nullptr);
  ResetBoard();
}
BENCHMARK(BM_RemoteWriteLine)->Arg(0)->Arg(1);

// A caller who does not answer: the answer prompt waits its 3 seconds on the
// host clock. Reports wake-ups per second (the door's idle waits, and the
// kernel's count of voluntary context switches) and the CPU share of one core.
void BM_IdlePrompt(benchmark::State& state) {
  for (auto _ : state) {
    Reset();
    DoorState.AnswerSeconds = 3;
    uint64_t waits_before = IdleWaitCount();
    double switches_before = VoluntarySwitches();
    double cpu_before = CpuSeconds();
    auto wall_before = std::chrono::steady_clock::now();
    uint8_t key;
    AskKey(key, "1234Q");
    double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
    state.counters["wakeups_per_s"] = static_cast<double>(IdleWaitCount() - waits_before) / wall;
    state.counters["kernel_switches_per_s"] = (VoluntarySwitches() - switches_before) / wall;
    state.counters["cpu_percent"] = 100.0 * (CpuSeconds() - cpu_before) / wall;
    state.counters["wall_s"] = wall;
  }
}
BENCHMARK(BM_IdlePrompt)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
