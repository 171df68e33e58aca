// The receive path: bytes a second through the whole simulated line (modem, 8250, 8259 and the
// driver's handler into the ring, then rx_byte out of it), and rx_interrupt and rx_byte on
// their own over a machine that costs next to nothing.
#include <benchmark/benchmark.h>

#include "bench/rx_machine.h"
#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/sim/board.h"
#include "platform/sim/modem.h"
#include "platform/sim/uart8250.h"
#include "serial/port.h"

namespace {

constexpr uint16_t kCom2 = 0x2F8;
constexpr zed::line::LineFrame k115200_8N1{1, 0x03};

// A modem floods COM2 at 115,200 baud with XON/XOFF on; the host takes every byte as soon as
// it is in the ring. Virtual time, so this is the simulator's own speed.
void BM_SimulatedLineToRing(benchmark::State& state) {
  zed::host::VirtualClock clock;
  zed::sim::Board board(clock);
  zed::sim::Modem modem(k115200_8N1);
  zed::sim::Uart8250 uart(clock, kCom2, 3, modem, zed::sim::Uart8250::Setup{});
  modem.start_call(0);
  board.plug(uart);
  zed::host::install_machine(&board);
  zed::port_state_reset();
  zed::port_open(2, 0, 8, 0, 115200, 1);
  const uint32_t batch = static_cast<uint32_t>(state.range(0));
  const zed::host::Nanos character = zed::line::character_time(k115200_8N1);
  uint64_t bytes = 0;
  for (auto _ : state) {
    modem.start_bulk(batch, clock.now());
    for (uint32_t taken = 0; taken < batch;) {
      board.run_until(clock.now() + character);
      while (zed::rx_ready()) {
        benchmark::DoNotOptimize(zed::rx_byte());
        ++taken;
      }
    }
    bytes += batch;
  }
  zed::port_close();
  zed::host::install_machine(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SimulatedLineToRing)->Arg(10000);

// The handler alone: EOI, RBR, a store. The ring is emptied every 512 bytes, far from the
// XOFF threshold and from full.
void BM_RxInterrupt(benchmark::State& state) {
  zed::bench::RxMachine machine(kCom2);
  zed::host::install_machine(&machine);
  zed::bench::receive_only_driver(kCom2);
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 512; ++i) zed::rx_interrupt();
    zed::port_state.rx_head = 0;
    zed::port_state.rx_tail = 0;
    zed::port_state.rx_count = 0;
    bytes += 512;
  }
  zed::host::install_machine(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RxInterrupt);

// rx_byte alone: 512 bytes taken from a ring that holds them.
void BM_RxByte(benchmark::State& state) {
  zed::bench::RxMachine machine(kCom2);
  zed::host::install_machine(&machine);
  zed::port_state_reset();
  zed::port_state.base_port = kCom2;
  uint64_t bytes = 0;
  for (auto _ : state) {
    zed::port_state.rx_tail = 0;
    zed::port_state.rx_head = 512;
    zed::port_state.rx_count = 512;
    for (int i = 0; i < 512; ++i) benchmark::DoNotOptimize(zed::rx_byte());
    bytes += 512;
  }
  zed::host::install_machine(nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_RxByte);

}  // namespace

BENCHMARK_MAIN();
