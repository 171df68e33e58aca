#include "platform/host/posix/random_name.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace zed::host::posix {

std::string random_hex() {
  uint8_t bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // The pool is not ready yet: a mix of what differs between runs and between calls.
    static uint64_t calls = 0;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t mix = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                   (static_cast<uint64_t>(ts.tv_sec) << 20) ^ reinterpret_cast<uintptr_t>(&mix) ^
                   ++calls;
    mix *= 0x9E3779B97F4A7C15ull;
    std::memcpy(bytes, &mix, sizeof bytes);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

}  // namespace zed::host::posix
