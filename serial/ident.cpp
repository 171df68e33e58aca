// The driver's identification text, for hosts that show it.
#include "serial/port.h"

namespace zed {

namespace {
constexpr char kDriverIdent[] =
    "ZED serial port driver, version 2.0 (2026). Public domain: no copyright, no warranty.";
}  // namespace

const char* driver_ident() {
  return kDriverIdent;
}

}  // namespace zed
