// The account of a run for a person to read, told from the modem's side: a view of the line's
// record. Line changes and characters in readable runs, each with its time from the start; the
// answer to the command; the state the home knows at the end; notes. A record that a far side
// flooded stays a screenful: long runs and the lines past a screen are counted, not shown.
//
//   The modem on COM2 (0x2F8, IRQ 3), 1200 baud 8N1:
//        0.000 s  DTR high, RTS high
//        ...
//        1.977 s  received "ATH1<CR><LF>"
//        2.027 s  replied "<CR><LF>OK<CR><LF>"
//        2.999 s  DTR low, RTS low
//     answered OK
//     At the end: off hook (line busy)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/line/line_record.h"
#include "platform/line/modem_answer.h"

namespace zed::line {

struct AccountWords {
  std::string heading;
  // What bytes from the modem without a flag of their own are: "sent" where the home knows
  // them for a scenario's, "replied" where it cannot tell.
  const char* unflagged_rxd = "replied";
  std::string verdict;    // no line when empty
  std::string end_state;  // after "At the end: "
  std::vector<std::string> notes;
  // When a key ended a pause of the run early (every later pause then ends at once too), and
  // how many pauses it ended; host::kNever when none.
  host::Nanos key_ended_at = host::kNever;
  unsigned key_ended_pauses = 0;
  // Bytes that were waiting in the device before time 0 and were dropped at its open (a late
  // answer to an earlier run): one line before the first event, none when 0.
  uint64_t discarded_at_open = 0;
};

// No line of the account is wider than this: a longer one goes on under an indent.
constexpr size_t kAccountWidth = 80;

// At most this many lines of events, the last few of them for line changes only, and this many
// bytes of one run, are shown.
constexpr size_t kAccountLines = 24;
constexpr size_t kAccountChangeLines = 8;
constexpr size_t kAccountRunBytes = 64;

void write_line_account(std::FILE* out, const LineRecord& record, const AccountWords& words);

// Whether any byte reached the modem.
bool command_sent(const LineRecord& record);
// The answer among what came back from the first byte of the command until the final DTR drop,
// or until the record's stop time when DTR never dropped after it. Echoed bytes and bytes
// garbled by another frame do not count.
ModemAnswer answer_in(const LineRecord& record);
// The verdict line: the answer's once something was sent; when nothing was, "nothing sent:
// carrier present", or for a run that ended early (a failure) "nothing sent: the run ended
// early".
std::string verdict_of(const LineRecord& record, bool ended_early = false);
// The verdict of a run that found no UART at its port (the LCR did not read back).
constexpr const char* kNoUartVerdict = "nothing sent: no UART answers";

// "<CR>", "A", "<1B>": one byte as the account spells it.
std::string readable_byte(uint8_t byte);

}  // namespace zed::line
