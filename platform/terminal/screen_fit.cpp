// The drawing's needs of a terminal, apart from asking one: also for the Windows console.
#include <cstring>

#include "platform/terminal/screen_form.h"

namespace zed::terminal {

bool term_can_draw(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool size_can_draw(int columns, int rows) {
  if (columns == 0 || rows == 0) return true;
  return columns >= kDrawnColumns && rows >= kDrawnRows;
}

}  // namespace zed::terminal
