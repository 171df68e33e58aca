// What the zed program says to a person on standard error beyond the run's own account: the
// notes and the advice that follow a refusal. Both OS programs print these words, so they are
// written here once; each is one line without the program's name and "zed: " before it.
#pragma once

#include <string>

#include "platform/program/options.h"

namespace zed::program {

// After a run on the simulated PC that a person reads, naming --device's value as `home`'s
// --help does.
std::string simulated_run_note(const HelpWords& home = HelpWords{});

// A short option as the first of ZED's words (-h, -V): ZED's own road is kept, and the line
// says where the host's help and version are. Empty for any other word.
std::string short_option_note(const std::string& first_word);

// The first blank-separated word of a command tail.
std::string first_argument(const std::string& command_tail);

// A dash and one letter before a path (-d /dev/ttyUSB0): the refusal.
std::string not_an_option(const std::string& word);

// What is wrong with arguments the hook utility cannot use, and what to write instead; empty
// when it can use them, or when there are none and no --device (the help screen asked for).
std::string arguments_advice(const std::string& command_tail, const std::string& device);

// A command tail quoted in a message: at most a few words, control characters escaped.
std::string quoted_arguments(const std::string& command_tail);

// In place of a timing diagram `columns` wide on a narrower terminal; fits 60 columns.
std::string diagram_left_out(size_t columns);

}  // namespace zed::program
