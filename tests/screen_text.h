// Reading the host console's screen model in tests.
#pragma once

#include <string>

#include "platform/host/screen.h"

namespace zed::testing_screen {

// Whether any row of `screen` holds `text`.
inline bool shows(const host::Screen& screen, const std::string& text) {
  for (int row = 1; row <= host::kRows; ++row) {
    if (screen.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace zed::testing_screen
