// The driver's identification text, for hosts that show it.
#include "serial/port.h"

namespace zed {

namespace {
constexpr char kDriverIdent[] =
    "ZED serial port driver, version 2.0. Copyright (C) 2026 the ZED developers.";
}  // namespace

const char* driver_ident() {
  return kDriverIdent;
}

}  // namespace zed
