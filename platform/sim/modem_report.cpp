// A person's account of what crossed a modem's line, told from the modem's side: a view of its
// record, with the answer to the command and the hook and carrier at the end.
#include <string>

#include "platform/line/line_account.h"
#include "platform/sim/pc.h"

namespace zed::sim {

std::string modem_end_state(const Modem& modem) {
  return std::string(modem.off_hook() ? "off hook (line busy)" : "on hook") +
         (modem.carrier() ? ", carrier up" : "");
}

void write_modem_report(std::FILE* out, const Modem& modem, const char* heading, bool ended_early,
                        host::Nanos key_ended_at, unsigned key_ended_pauses) {
  line::AccountWords words;
  words.heading = heading;
  words.unflagged_rxd = "sent";
  words.verdict = line::verdict_of(modem.record(), ended_early);
  words.end_state = modem_end_state(modem);
  words.key_ended_at = key_ended_at;
  words.key_ended_pauses = key_ended_pauses;
  line::write_line_account(out, modem.record(), words);
}

}  // namespace zed::sim
