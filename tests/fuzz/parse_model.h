// A second reading of the command line, written from the parsing rules alone and sharing no
// code with app/: what the fuzz target holds the parser to. Plain host C++ (strings, doubles),
// as far from the core's way of doing it as is convenient.
#pragma once

#include <stdint.h>

#include <string>

namespace zed::fuzz {

struct ParseVerdict {
  bool parsed;    // false: the command line is empty and the help screen comes without parsing
  bool bad;       // bad_args is TRUE
  int port_base;  // as parse_arguments leaves it
  int irq_line;
  bool port_defined;  // false where the rules give the port no value (a bad text after "1.5%")
  std::string command_text;
};

// The command tail exactly as the program is started with it.
ParseVerdict model_parse(const std::string& tail);

// The number a text begins with, as a double; `defined` false for the type-mark texts that
// give no value.
double model_leading_number(const std::string& text, bool& defined);

}  // namespace zed::fuzz
