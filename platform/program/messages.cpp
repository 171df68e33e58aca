/*
 * Builds notes, refusals and advice as strings and leaves the printing to the caller. An empty
 * string means there is nothing to say. The advice rests on read_arguments, whose fault picks the
 * sentence, while the quoting helper shortens long text and escapes it.
 */
#include "platform/program/messages.h"

#include "platform/host/printable.h"
#include "platform/program/device_home.h"

namespace zed::program {

namespace {
// A quotation longer than this is cut short.
constexpr size_t kLongestQuote = 24;
constexpr const char* kAnyComPort = "with --device any of COM1-COM4 will do";

}  // namespace

std::string first_argument(const std::string& tail) {
  const size_t start = tail.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  const size_t end = tail.find(' ', start);
  // For "  COM1 I4" start is 2 and end is 6, so four characters are taken; a last word with no
  // blank after it passes npos, which takes the rest.
  return tail.substr(start, end == std::string::npos ? end : end - start);
}

std::string simulated_run_note(const HelpWords& home) {
  return std::string("note: simulated PC; nothing left this machine. A real port: --device ") +
         (home.device_value ? home.device_value : "PATH");
}

std::string short_option_note(const std::string& word) {
  if (word != "-h" && word != "-V") return "";
  return "note: " + word + " is read as ZED's arguments; the host's options are --help and " +
         "--version";
}

std::string not_an_option(const std::string& word) {
  // "-v" leads to --vcd; any other word, such as "-d", leads to --device.
  const bool vcd = word.size() == 2 && word[1] == 'v';
  return word + " is not an option; did you mean " + (vcd ? "--vcd" : "--device") + "?";
}

std::string quoted_arguments(const std::string& command_tail) {
  const bool cut = command_tail.size() > kLongestQuote;
  std::string quoted(1, '\'');
  // The cut is made before the escaping, so no escape is split, but escapes can make the quotation
  // longer than the limit.
  quoted += host::printable(cut ? command_tail.substr(0, kLongestQuote) : command_tail);
  if (cut) quoted += "...";
  quoted += '\'';
  return quoted;
}

std::string arguments_advice(const std::string& command_tail, const std::string& device) {
  const ArgumentsReading reading = read_arguments(command_tail);
  const bool with_device = !device.empty();
  const std::string word = first_argument(command_tail);
  // Empty without a device, so the cases below can append it unconditionally.
  const std::string unopened =
      with_device ? ", so " + host::printable(device) + " was not opened; " + kAnyComPort
                  : std::string();
  switch (reading.fault) {
    case ArgumentsFault::kNone:
      return "";
    case ArgumentsFault::kEmpty:
      if (!with_device) return "";
      return "no port named" + unopened;
    case ArgumentsFault::kPort:
      // rfind from position 0 can match only at the start: "/dev/ttyUSB0 COM1" without --device
      // gets this hint, and with a device the general sentence below.
      if (word.rfind("/", 0) == 0 && !with_device) {
        return quoted_arguments(word) + " is not a port: a device goes after --device (zed " +
               "--device " + word + " COM1)";
      }
      return quoted_arguments(command_tail) +
             " names no port (COM1 to COM4, H and three hex digits, or a decimal address)" +
             unopened;
    case ArgumentsFault::kIrq:
      return quoted_arguments(command_tail) +
             " names no IRQ ZED can use (I and one digit, 2 to 7)" + unopened;
  }
  return "";
}

std::string diagram_left_out(size_t columns) {
  return "(the line's diagram needs " + std::to_string(columns) + " columns: widen, or --vcd)";
}

}  // namespace zed::program
