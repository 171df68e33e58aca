// rand_s: the system's random numbers (RtlGenRandom), which never wait.
#define _CRT_RAND_S
#include <stdlib.h>

#include "platform/host/windows/random_name.h"

namespace zed::host::windows {

std::string random_hex() {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 2; ++i) {
    unsigned int value = 0;
    rand_s(&value);
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(value >> shift) & 15];
  }
  return text;
}

}  // namespace zed::host::windows
