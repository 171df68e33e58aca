// The line record as a timing diagram for a person: one row each for DTR, RTS, TXD, RXD and DCD
// on a common time axis in seconds, at most 80 columns wide. The axis is not linear: a pause
// is drawn short, with a break mark when it is long, and a stretch where bytes cross the line
// is drawn wide enough that each byte shows, with its text under it.
//
//   DTR ┌┐        ┌──────────────────...
//       ┘└────╱╱──┘
#pragma once

#include <string>
#include <vector>

#include "platform/host/charset.h"
#include "platform/line/line_record.h"

namespace zed::line {

// The diagram's lines, without line ends, in box-drawing characters for UTF-8 and in - + /
// for ASCII (the locale's choice: locale_charset()). A pure function of the record.
std::vector<std::string> line_diagram(const LineRecord& record, host::Charset charset);

}  // namespace zed::line
