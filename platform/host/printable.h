// Names that come from outside (a device path from the command line, a process's name from
// /proc) go into one-line messages: a control character in them must not start a line of its
// own, nor move the terminal's cursor.
#pragma once

#include <string>

namespace zed::host {

// `text` with each control character (and DEL) written as \n, \t, \r or \xHH, and a backslash
// as \\; everything else, UTF-8 included, as it is.
std::string printable(const std::string& text);

}  // namespace zed::host
