// The modem's timeline told as a line record, for the pictures of the line: the modem's pins
// and hook, the bytes each way at the time each started on the wire, CTS and DSR (always up)
// and the line's frame as the modem runs it.
#pragma once

#include "platform/host/line_record.h"
#include "platform/sim/modem.h"

namespace zed::sim {

void record_timeline(const Modem& modem, host::LineRecord& record);

}  // namespace zed::sim
