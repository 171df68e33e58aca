// Checks that the sim and device targets share: the road the arguments name, the carrier test
// found in what the main line read, the screen's result line, the ring's bookkeeping.
#pragma once

#include <stdint.h>

#include <cstring>
#include <string>
#include <vector>

#include "parse_model.h"
#include "platform/host/screen.h"
#include "platform/program/port_placement.h"
#include "serial/port.h"
#include "watch.h"

namespace zed::fuzz {

constexpr uint16_t kMcr = 4;
constexpr uint16_t kMsr = 6;
constexpr uint8_t kDcd = 0x80;

// Where the arguments send the run, by the model's reading of them.
struct Road {
  bool to_port;  // false: a help screen, and no port is touched
  uint16_t base;
  int irq;
  bool on_hook;  // X: ATH0
};

inline Road road_of(const std::string& tail) {
  ParseVerdict v = model_parse(tail);
  Road r{v.parsed && !v.bad, 0, v.irq_line, v.command_text.find('X') != std::string::npos};
  if (!r.to_port) return r;
  r.base = v.port_base >= 1 && v.port_base <= kComPortCodes ? com_port_table[v.port_base - 1].base
                                                            : static_cast<uint16_t>(v.port_base);
  return r;
}

// The placement rule read afresh: a register the driver uses (base to base + 6, modulo 65536)
// on the system board (000 to 0FF) or among the eight of another of `uarts` without being its
// base, or IRQ 1.
inline bool placement_refuses(const Road& r, const uint16_t* uarts, int uart_count) {
  if (!r.to_port) return false;
  for (uint16_t offset = 0; offset <= kMsr; ++offset) {
    const uint16_t port = static_cast<uint16_t>(r.base + offset);
    if (port <= 0xFF) return true;
    for (int i = 0; i < uart_count; ++i) {
      if (uarts[i] != r.base && static_cast<uint16_t>(port - uarts[i]) < 8) return true;
    }
  }
  return r.irq == 1;
}

// The host refuses such a port before anything is opened or drawn (exit status 2), and only
// such a port. `machine` is the home's (null beside a device: no other UART).
inline bool refused(const Road& r, const std::string& tail, host::Machine* machine,
                    const uint16_t* uarts, int uart_count) {
  const bool says = !program::refused_port(tail, machine).empty();
  if (says != placement_refuses(r, uarts, uart_count))
    fail("a port refused that the placement rule lets through, or not one it refuses");
  return says;
}

inline std::string hook_command(const Road& r) {
  return r.on_hook ? "ATH0\r\n" : "ATH1\r\n";
}

// The carrier test: the last main-line read of the MSR before the first MCR write after the
// one that opened the port (DTR dropped on the sending road, the close on the carrier road).
// -1 when there is none.
inline long carrier_test(const std::vector<Seen>& seen, uint16_t base) {
  const uint16_t mcr = static_cast<uint16_t>(base + kMcr);
  const uint16_t msr = static_cast<uint16_t>(base + kMsr);
  int mcr_writes = 0;
  long test = -1;
  for (size_t i = 0; i < seen.size(); ++i) {
    const Seen& s = seen[i];
    if (s.in_handler) continue;
    if (s.kind == Seen::kOut && s.port == mcr && ++mcr_writes == 2) return test;
    if (mcr_writes == 1 && s.kind == Seen::kIn && s.port == msr) test = static_cast<long>(i);
  }
  return -1;
}

// Where the result lines go: from row 5, below the title box.
constexpr int kFirstResultRow = 5;
constexpr int kLastResultRow = 8;

// Whether a result row holds `text`; read off the cells, since a run's checks must stay cheap.
inline bool screen_shows(const host::Screen& screen, const char* text) {
  const size_t length = std::strlen(text);
  for (int row = kFirstResultRow; row <= kLastResultRow; ++row) {
    for (int col = 1; col + static_cast<int>(length) - 1 <= host::kColumns; ++col) {
      size_t i = 0;
      while (i < length &&
             screen.cell(row, col + static_cast<int>(i)).ch == static_cast<uint8_t>(text[i]))
        ++i;
      if (i == length) return true;
    }
  }
  return false;
}

inline const char* sent_message(const Road& r) {
  return r.on_hook ? "Onhook command sent." : "Offhook command sent.";
}
constexpr const char* kCarrierMessage = "Carrier detected -- no command sent!";

// head, tail and count agree, whatever happened.
inline void check_ring() {
  const PortState& s = port_state;
  if (s.rx_head > kRxBufferSize || s.rx_tail > kRxBufferSize) fail("a ring position past 1024");
  // Positions 0..1024 with a lazy wrap: 1,024 unread only with the head at 1024, the tail at 0.
  int unread =
      s.rx_head >= s.rx_tail ? s.rx_head - s.rx_tail : s.rx_head + kRxBufferSize - s.rx_tail;
  if (s.rx_count != unread) fail("rx_count is not the number of unread bytes");
}

}  // namespace zed::fuzz
