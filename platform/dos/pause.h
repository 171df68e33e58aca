// The arithmetic of wait_seconds on the BIOS tick count, which goes back to 0 at midnight.
#pragma once

#include <stdint.h>

namespace zed::dos {

constexpr uint32_t kTicksPerDay = 0x1800B0;

// 18n + (n + 2) div 5 ticks of the PC timer; none for n of 0 or less.
constexpr uint32_t pause_ticks(int32_t n) {
  int32_t ticks = 18 * n + (n + 2) / 5;
  return ticks > 0 ? static_cast<uint32_t>(ticks) : 0;
}

// Ticks from start to now, both counts of the same or of the next day.
constexpr uint32_t ticks_since(uint32_t start, uint32_t now) {
  return now >= start ? now - start : now + kTicksPerDay - start;
}

}  // namespace zed::dos
