// Runs rx_interrupt a given number of times (default 100,000) over a machine that costs next
// to nothing, for counting its instructions with callgrind:
//
//   valgrind --tool=callgrind --callgrind-out-file=rx.out
//       --toggle-collect='zed::rx_interrupt()' build/host/bench/rx_interrupt_callgrind 100000
//   (one command line)
//   callgrind_annotate rx.out | grep -E 'rx_interrupt|port_in|port_out'
//
// rx_interrupt's own Ir over the count is its instructions per received byte; port_in and
// port_out are one IN or OUT instruction each on DOS and are counted apart.
#include <stdlib.h>

#include "bench/rx_machine.h"
#include "platform/host/machine.h"
#include "serial/port.h"

namespace zed {
void notify_host_event() {}
}  // namespace zed

int main(int argc, char** argv) {
  constexpr uint16_t kCom2 = 0x2F8;
  long count = argc > 1 ? strtol(argv[1], nullptr, 10) : 100000;
  zed::bench::RxMachine machine(kCom2);
  zed::host::install_machine(&machine);
  zed::bench::receive_only_driver(kCom2);
  for (long i = 0; i < count; ++i) {
    zed::rx_interrupt();
    // Taken at once, as a host that keeps up would: the ring never fills.
    zed::port_state.rx_tail = zed::port_state.rx_head;
    zed::port_state.rx_count = 0;
  }
  zed::host::install_machine(nullptr);
  return 0;
}
