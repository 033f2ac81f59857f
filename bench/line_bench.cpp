// Door output through a host line: a question screen to a caller on COM1,
// through the driver, the emulated 16550A and the line's telnet and modem
// layers to a socket. Reports the bytes per second and how many write
// calls one screen costs (the line gathers a burst into one).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/door_state.h"
#include "door/output.h"
#include "platform/config/config.h"
#include "platform/console/console.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_stack.h"
#include "platform/pc/machine.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/events.h"
#include "platform/runtime/halt.h"
#include "power_on.h"
#include "serial/serial.h"

namespace {

void BM_ScreenThroughATelnetLine(benchmark::State& state) {
  fixture::PowerOnReset();
  ClockUseHost();
  ConsoleWindow(1, 1, 80, 24);
  // Each write on a sequenced-packet socket arrives as one message.
  int fds[2];
  socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds);
  int big = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  LineSetting setting = *ParseLineSetting("fd:0,telnet=on").Setting;
  {
    LineStack stack(setting, fds[0], fds[0], Ownership::Owned);
    AttachLine(1, &stack.Top());
    DoorState.RemoteMode = true;
    DoorState.ComPort = 1;
    DoorState.PortSpeed = 38400;
    StartPort();
    DoorState.CallerHasAnsi = state.range(0) != 0;
    PString line("<1> Mercury                         <2> Venus");
    char buffer[65536];
    IdleWait(0);
    while (recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    int64_t bytes = 0, writes = 0;
    for (auto _ : state) {
      for (int row = 0; row < 20; ++row) WriteColourLn(line, Colour::Magenta, Blink::Off);
      IdleWait(0);  // the door waits at the prompt: the screen goes out
      ssize_t n;
      while ((n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        bytes += n;
        ++writes;
      }
    }
    state.SetBytesProcessed(bytes);
    state.counters["writes_per_screen"] =
        benchmark::Counter(static_cast<double>(writes) / static_cast<double>(state.iterations()));
    ClosePort(UartRestore::AsFound);
    AttachLine(1, nullptr);
  }
  close(fds[1]);
  ResetBoard();
  ResetEvents();
}
BENCHMARK(BM_ScreenThroughATelnetLine)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
