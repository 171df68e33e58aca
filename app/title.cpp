// The title box: two rows of yellow on red with a shade one row down and two columns right.
#include "app/hook.h"
#include "platform/console.h"

namespace zed {

namespace {
constexpr Text kTitleLine1 =
    text_of(" ZED version 1.5, by Vazuduzurazori, another public domain  utility ");
constexpr Text kTitleLine2 =
    text_of(" Get it free from the ZED project page or any public domain library ");
constexpr Text kShade = text_of("\xB1");
constexpr Text kShadeRow = text_of(
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1"
    "\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1");

static_assert(kTitleLine1.length == 68);
static_assert(kTitleLine2.length == 68);
static_assert(kShadeRow.length == 68);

constexpr int16_t kBoxFg = 14;  // yellow
constexpr int16_t kBoxBg = 4;   // red
constexpr int16_t kTextFg = 7;  // light grey
constexpr int16_t kTextBg = 0;  // black
}  // namespace

void draw_title_box() {
  move_cursor(1, 6);
  set_colours(kBoxFg, kBoxBg);
  write_text(kTitleLine1);
  move_cursor(2, 6);
  write_text(kTitleLine2);
  write_text(kShade);
  write_text(kShade);
  move_cursor(3, 8);
  write_line(kShadeRow);
  set_colours(kTextFg, kTextBg);
  write_line(Text{"", 0});
}

}  // namespace zed
