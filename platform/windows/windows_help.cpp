/*
 * Supplies the Windows wording for the --help text: the --device value and its description, the
 * closing paragraph and where to read more.
 */
#include "platform/windows/windows_help.h"

namespace zed::windows {

const program::HelpWords& windows_help_words() {
  // Built on the first call and kept afterwards, so the returned reference stays valid.
  static const program::HelpWords words = [] {
    program::HelpWords w;
    w.device_value = "PORT";
    w.device_help = "the COM port of a real modem: COM3, or \\\\.\\COM10 and up";
    w.home_lines =
        "\n"
        "The carrier is tested once, before the line is touched: a call that comes in\n"
        "later is not seen, and the command cuts it.\n"
        "zed.exe /? (like any arguments ZED cannot use) shows ZED's own help screen\n"
        "after a key, as on DOS; --help shows this text.\n";
    w.more = "See zed.txt for more.\n";
    return w;
  }();
  return words;
}

}  // namespace zed::windows
