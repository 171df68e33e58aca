// Whole runs of the program ("COM2") on a simulated PC whose modem sends without pause from
// before the port is opened: quiet, a flood at the line's own 1200 baud, and one at 115,200
// baud, 96 times what the UART is set to (every character a framing error, still one
// interrupt each).
// On virtual time each figure is what simulating one run costs; on the real clock a run takes
// its three seconds of pauses, flood or not. Peak memory is the process's (farm-bench,
// /usr/bin/time -v).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/posix/real_clock.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/line/line_frame.h"
#include "platform/sim/board.h"
#include "platform/sim/modem.h"
#include "platform/sim/pc.h"
#include "platform/sim/uart8250.h"

namespace {

enum Flood : int64_t { kQuiet = 0, kLineRate = 1, kFastest = 2 };
constexpr zed::line::LineFrame k115200_8N1{1, 0x03};

template <typename ClockType>
void whole_run(benchmark::State& state) {
  const auto flood = static_cast<Flood>(state.range(0));
  uint64_t flood_bytes = 0;
  for (auto _ : state) {
    ClockType clock;
    zed::host::ScriptedKeyboard keys(clock);
    zed::host::NullRenderer output;
    zed::host::HostConsole console(clock, keys, output);
    zed::sim::Board board(clock);
    zed::sim::Modem modem(flood == kFastest ? k115200_8N1 : zed::line::kFrame1200_8N1);
    zed::sim::Uart8250 uart(clock, 0x2F8, 3, modem, zed::sim::kDosModeSetup);
    board.plug(uart);
    if (flood != kQuiet) modem.start_bulk(UINT32_MAX, clock.now());
    zed::host::install_machine(&board);
    benchmark::DoNotOptimize(zed::host::run_program(console, "COM2"));
    zed::host::install_machine(nullptr);
    flood_bytes += modem.bulk_sent();
  }
  state.counters["flood_bytes_per_run"] =
      benchmark::Counter(static_cast<double>(flood_bytes), benchmark::Counter::kAvgIterations);
}

void BM_WholeRunVirtual(benchmark::State& state) {
  whole_run<zed::host::VirtualClock>(state);
}
BENCHMARK(BM_WholeRunVirtual)->Arg(kQuiet)->Arg(kLineRate)->Arg(kFastest);

void BM_WholeRunRealClock(benchmark::State& state) {
  whole_run<zed::host::posix::RealClock>(state);
}
BENCHMARK(BM_WholeRunRealClock)
    ->Arg(kQuiet)
    ->Arg(kFastest)
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
