/*
 * Copies a modem's timeline into a line record, translating each event kind to the record's own.
 * The frame and the raised CTS and DSR go in first, at the record's start time, so that time must
 * be set before the call.
 */
#include "platform/sim/timeline_record.h"

namespace zed::sim {

void record_timeline(const Modem& modem, host::LineRecord& record) {
  using host::LineEvent;
  const LineFrame frame = modem.frame();
  const host::Nanos char_time = character_time(frame);
  const host::Nanos start = record.start_time();
  record.note_frame(start, frame.divisor, frame.lcr);
  record.note(start, LineEvent::kCts, 1);
  record.note(start, LineEvent::kDsr, 1);
  for (const ModemEvent& e : modem.timeline()) {
    switch (e.kind) {
      case ModemEvent::kDtr:
        record.note(e.at, LineEvent::kDtr, e.value);
        break;
      case ModemEvent::kRts:
        record.note(e.at, LineEvent::kRts, e.value);
        break;
      case ModemEvent::kCarrier:
        record.note(e.at, LineEvent::kDcd, e.value);
        break;
      case ModemEvent::kHook:
        record.note(e.at, LineEvent::kHook, e.value);
        break;
      // The modem notes what it received when the character is whole.
      case ModemEvent::kReceived:
        // Taking off one character time turns the end of the character into its start: at 1200
        // baud 8N1, ten bits or about 8.3 ms earlier.
        record.note(e.at - char_time, LineEvent::kTxd, e.value);
        break;
      case ModemEvent::kFramingError:
        record.note(e.at - char_time, LineEvent::kTxd, e.value, LineEvent::kFramingError);
        break;
      case ModemEvent::kEcho:
        // Characters the modem sends keep their event time unshifted, unlike the received ones
        // above.
        record.note(e.at, LineEvent::kRxd, e.value, LineEvent::kEcho);
        break;
      case ModemEvent::kReply:
      case ModemEvent::kSent:
        record.note(e.at, LineEvent::kRxd, e.value);
        break;
    }
  }
}

}  // namespace zed::sim
