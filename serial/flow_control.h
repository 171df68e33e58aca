// XON/XOFF flow control: the two control bytes and the fill levels of the receive ring at which
// the driver asks the peer to stop and to go on.
#pragma once

#include <stdint.h>

namespace zed::flow {

constexpr uint8_t XON = 17;
constexpr uint8_t XOFF = 19;

// rx_interrupt sends XOFF once more than this many bytes wait: at least 254 cells stay free
// (the ring holds 1,023) for what the peer sends before it stops.
constexpr int16_t XOFF_ABOVE = 768;
// rx_byte sends XON once fewer than this many bytes wait.
constexpr int16_t XON_BELOW = 256;

}  // namespace zed::flow
