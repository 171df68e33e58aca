/*
 * Splits the command line into host options and the tail that goes to ZED, and writes the help
 * text. One table drives both: the parser looks a name up and calls its row's function, and the
 * help prints the rows in table order. Parsing runs left to right through the leading "--" words,
 * then checks the options against each other, then joins what is left into the tail. Errors and
 * warnings come back as text in the result; nothing is printed here.
 */
#include "platform/program/options.h"

#include <cctype>
#include <cstring>

#include "platform/program/messages.h"
#include "platform/sim/modem.h"

namespace zed::program {

namespace {
constexpr const char* kVersion = "1.5.0";

// One host option. A new option is one more row: its name without the dashes, the name of
// its value (nullptr for a switch), one line of help, and what it sets.
struct HostOption {
  const char* name;
  const char* value_name;
  const char* help;
  // A plain function pointer, so the lambdas in the table cannot capture anything. A switch's
  // function is called with an empty value.
  void (*apply)(HostOptions& options, const std::string& value);
};

// The name "device" is also compared in usage_text, where a home may replace its value name and
// help; renaming the row here alone would lose those words.
const HostOption kHostOptions[] = {
    {"device", "PATH", "drive a real serial device at PATH through the simulated UART",
     [](HostOptions& o, const std::string& v) { o.device = v; }},
    {"carrier", nullptr, "start the simulated modem in a call (its carrier detect up)",
     [](HostOptions& o, const std::string&) { o.carrier = true; }},
    {"trace", nullptr, "report what the machine does on standard error",
     [](HostOptions& o, const std::string&) { o.trace = true; }},
    {"check", nullptr, "exit with a status that tells how the command went (below)",
     [](HostOptions& o, const std::string&) { o.check = true; }},
    {"keep-dtr", nullptr, "keep DTR up after the command (an &D2 modem stays off hook)",
     [](HostOptions& o, const std::string&) { o.keep_dtr = true; }},
    {"modem", "PROFILE", "the simulated modem: hayes, hangup-on-dtr, silent or error",
     [](HostOptions& o, const std::string& v) { o.modem = v; }},
    {"quiet", nullptr, "no account and no notes on standard error (errors still)",
     [](HostOptions& o, const std::string&) { o.quiet = true; }},
    {"vcd", "FILE", "write the line's signals to FILE as a waveform (VCD)",
     [](HostOptions& o, const std::string& v) { o.vcd = v; }},
    {"help", nullptr, "show this help and exit",
     [](HostOptions& o, const std::string&) { o.show_help = true; }},
    {"version", nullptr, "show the version and exit",
     [](HostOptions& o, const std::string&) { o.show_version = true; }},
};

// Names must match in full: "dev" does not find "device". The pointer leads into the constant
// table, so it stays valid after the call.
const HostOption* find_option(const std::string& name) {
  for (const HostOption& option : kHostOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// "--device", "--vcd=x": a word that would be a host option in the options' place.
bool names_host_option(const std::string& word) {
  // A lone "--" has size 2 and names nothing.
  if (word.rfind("--", 0) != 0 || word.size() == 2) return false;
  const size_t eq = word.find('=');
  // eq is counted from the start of the word, dashes included, so the name is eq - 2 long:
  // "--vcd=x" has eq 5 and gives the 3 characters "vcd". Without '=' npos takes the rest.
  return find_option(word.substr(2, eq == std::string::npos ? eq : eq - 2)) != nullptr;
}

// "-d": a dash and one letter.
bool is_short_option(const char* word) {
  // The tests run in this order so that word[2] is read only when word[1] is a letter, never past
  // the end of "-" or an empty word. The cast is needed because isalpha is undefined for negative
  // char values.
  return word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1])) && word[2] == '\0';
}

std::string program_name(int argc, const char* const* argv) {
  if (argc < 1 || argv[0] == nullptr) return "zed";
  const char* slash = std::strrchr(argv[0], '/');
  return slash ? slash + 1 : argv[0];
}

OptionsResult failure(const std::string& program, const std::string& what) {
  return OptionsResult{
      false, program + ": " + what + "\nTry '" + program + " --help' for more information.\n", ""};
}
}  // namespace

// Options are applied as they are met, so a repeated one keeps its last value, and after a failure
// those already applied stay set.
OptionsResult parse_host_options(int argc, const char* const* argv, HostOptions& options) {
  const std::string program = program_name(argc, argv);
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // The first word without two dashes ends the host options. A word such as "-h" or "COM1"
    // therefore stays at i and begins the tail.
    if (arg.rfind("--", 0) != 0) break;
    if (arg == "--") {
      // Steps past the dashes, which keeps them out of the tail and leaves them at i - 1, where
      // after_dashes looks for them.
      ++i;
      break;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      // Split at the first '=', so "--vcd=a=b" gives the value "a=b". The value is copied before
      // resize cuts it off the name.
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const HostOption* option = find_option(name);
    if (!option) return failure(program, "unrecognized option '" + arg + "'");
    if (option->value_name && !has_value) {
      if (i + 1 >= argc) return failure(program, "option '--" + name + "' requires an argument");
      // The next word is taken whatever it looks like: "--device --trace" makes "--trace" the path
      // and does not turn tracing on. The extra ++i keeps the loop from reading it again.
      value = argv[++i];
    } else if (!option->value_name && has_value) {
      return failure(program, "option '--" + name + "' doesn't allow an argument");
    }
    // An empty path would silently leave the real device out.
    if (option->value_name && value.empty()) {
      return failure(
          program, "option '--" + name + "' needs a " + option->value_name + ", not an empty text");
    }
    option->apply(options, value);
  }
  sim::ModemProfile profile;
  // Only the name is checked here. The profile found is not kept; options.modem carries the text
  // on.
  if (!options.modem.empty() && !sim::modem_profile_named(options.modem, profile)) {
    return failure(program, "unknown modem profile '" + options.modem + "' (there are " +
                                sim::modem_profile_names() + ")");
  }
  if (!options.modem.empty() && !options.device.empty())
    return failure(program, "--modem is for the simulated modem: a --device has its own");
  // After a lone "--" every word is meant for ZED.
  const bool after_dashes = i > 1 && std::string(argv[i - 1]) == "--";
  // A dash and one letter before a path is another tool's short option (-d /dev/ttyUSB0):
  // ZED would read it as a port and run the simulated PC while a device was meant. Every other
  // dash-first command line stays ZED's (-x COM1, -h3e8 i5, -1 I4).
  if (!after_dashes && i + 1 < argc && is_short_option(argv[i]) && argv[i + 1][0] == '/')
    return failure(program, not_an_option(argv[i]));
  std::string misplaced;
  // Emptied first, so a tail already in the caller's options does not end up in front of this one.
  options.command_tail.clear();
  for (const int first = i; i < argc; ++i) {
    // The blank goes before each word but the first: "X" and "COM1" become "X COM1". An argument
    // that holds blanks itself can no longer be told from several words.
    if (i > first) options.command_tail += ' ';
    options.command_tail += argv[i];
    // Remembers only the first such word for the warning. It has already gone into the tail and
    // stays there.
    if (!after_dashes && misplaced.empty() && names_host_option(argv[i])) misplaced = argv[i];
  }
  // The utility counts its command line in 16 bits.
  if (options.command_tail.size() > kLongestCommandTail) {
    // The length is tested after joining, so the blanks between words count too; a tail of exactly
    // kLongestCommandTail characters passes.
    return failure(program, "the arguments are longer than " + std::to_string(kLongestCommandTail) +
                                " characters");
  }
  OptionsResult result{true, "", ""};
  if (!misplaced.empty()) {
    // The result stays a success: the warning does not stop the run.
    result.warning = program + ": warning: '" + misplaced +
                     "' comes after ZED's arguments, so it is part of ZED's command line, not a "
                     "host option (host options come first)\n";
  }
  return result;
}

std::string usage_text(const std::string& program, const HelpWords& home) {
  std::string text = "Usage: " + program + " [HOST-OPTION]... [--] [PORT] [IRQ] [X]\n";
  text +=
      "Take the modem on a serial port off hook (ATH1), or with X back on hook (ATH0);\n"
      "the carrier is tested once, first: with a call in progress nothing is sent.\n"
      "\n"
      "  " +
      program +
      " --device /dev/ttyUSB0 COM1     the modem on /dev/ttyUSB0 off hook\n"
      "  " +
      program +
      " --device /dev/ttyUSB0 X COM1   and back on hook\n"
      "  " +
      program +
      " COM1                           the simulated PC: nothing leaves it\n"
      "\n"
      "  PORT   COM1..COM4, H and three hex digits (H3E8), or a decimal address first\n"
      "  IRQ    I and one digit 2..7 (I4; I1 is the keyboard's line, refused); needed\n"
      "         with H and decimal addresses\n"
      "  X      send the on-hook command instead\n"
      "With no arguments a help screen is shown.\n"
      "\n"
      "Host options (before the arguments):\n";
  for (const HostOption& option : kHostOptions) {
    const bool device = std::strcmp(option.name, "device") == 0;
    const char* value = device && home.device_value ? home.device_value : option.value_name;
    const char* help = device && home.device_help ? home.device_help : option.help;
    std::string left = std::string("  --") + option.name;
    if (value) left += std::string(" ") + value;
    // Help starts at column 18. "  --modem PROFILE" is 17 characters and gets one blank; a home's
    // device value of 7 characters or more reaches 18 and gets two blanks instead, so it never
    // runs into the help.
    if (left.size() < 18)
      left.resize(18, ' ');
    else
      left += "  ";
    text += left + help + "\n";
  }
  text +=
      "\n"
      "Options that take a value also take it as --option=VALUE.\n";
  // The newline that follows is meant as a blank line, so home_lines has to end its own last line.
  text += home.home_lines;
  text +=
      "\n"
      "Exit status: 0 on every road of the program (the help screen, the prompt, a\n"
      "carrier, the command sent); 1 when no UART answers at the port, the serial\n"
      "device fails or cannot be used, or a wait that could not end was ended; 2 for\n"
      "an unusable host option, or a port no UART can sit at (refused before anything\n"
      "is drawn). With --check:\n"
      "  0  the command was sent and the modem answered OK (on the simulated PC: and\n"
      "     ended off hook, or with X on hook)\n"
      "  1  no UART answers, the serial device failed or is busy, or a wait was ended\n"
      "  2  the command line could not be used (the help screen, an unusable option,\n"
      "     a refused port)\n"
      "  3  a carrier was present: nothing was sent\n"
      "  4  sent, but the modem answered ERROR, gave no answer, or did not end as asked\n";
  return text + home.more;
}

std::string version_text() {
  return std::string("zed (ZED) ") + kVersion + "\nPublic domain: no copyright, no warranty.\n";
}

}  // namespace zed::program
