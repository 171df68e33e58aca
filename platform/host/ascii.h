// The ASCII codes the host's views of a serial line and its simulated modem name.
#pragma once

#include <stdint.h>

namespace zed::host::ascii {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCr = 13;
constexpr uint8_t kXon = 17;   // DC1
constexpr uint8_t kXoff = 19;  // DC3
constexpr uint8_t kEsc = 27;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kFirstPrintable = kSpace;
constexpr uint8_t kDelete = 127;

}  // namespace zed::host::ascii
