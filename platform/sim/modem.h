// A Hayes-style modem on the far end of a UART's line. Its own side runs at a fixed rate and
// frame (1200 baud 8N1 unless made otherwise); a character that reaches it at another rate or
// frame is a framing error, not data, and what it sends reaches a UART set otherwise as
// garbled data with a framing error.
//
// In command mode it echoes what it receives (ATE1, the default) and answers each "AT" line
// with "OK" or "ERROR" (verbose and CR LF framed, or with V0 "0" CR and "4" CR). It knows AT,
// E0/E1, H0/H1 (off hook: a busy line), Q0/Q1 (Q1: no result codes), V0/V1, Z (back to the
// profile's settings), &D0 (ignore DTR, the default), &D1 (a DTR drop leaves a call for
// command mode) and &D2 (a DTR drop hangs up). DCD is what the scenario sets; CTS and DSR are
// always up. When it sends it honours XON/XOFF: after an XOFF it starts no new character (the
// one on the wire finishes) until an XON. Everything that crosses the line and its hook go
// into the line's record with the clock's time: what it receives as kTxd, what it sends as
// kRxd (flagged kEcho, kReply, or kFiller for the bulk pattern; a scenario's bytes unflagged).
// CTS and DSR never change: the record names them up once, at its start (pc.cpp).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/line/line_frame.h"
#include "platform/line/line_record.h"
#include "platform/sim/uart_line.h"

namespace zed::sim {

// Where sending stopped after an XOFF and went on after the XON.
struct FlowPause {
  host::Nanos xoff_at;   // the XOFF fully received
  host::Nanos last_end;  // the end of the last character started before it
  host::Nanos xon_at;    // kNever while still paused
};

enum class DtrMode : uint8_t { kIgnore, kCommandMode, kHangUp };  // &D0, &D1, &D2

// Kinds of modem as they come out of the box (and as ATZ makes them again).
enum class ModemProfile : uint8_t {
  kHayes,        // echo, verbose result codes, DTR ignored (&D0)
  kHangUpOnDtr,  // the same with &D2: a DTR drop hangs up
  kSilent,       // takes commands, answers nothing (E0 Q1)
  kError,        // echoes, and answers ERROR to every command without acting on it
};
// "hayes", "hangup-on-dtr", "silent", "error"; false for any other name.
bool modem_profile_named(const std::string& name, ModemProfile& profile);
// The names, for messages: "hayes, hangup-on-dtr, silent, error".
const char* modem_profile_names();

class Modem final : public UartLine {
 public:
  explicit Modem(line::LineFrame frame = line::kFrame1200_8N1,
                 ModemProfile profile = ModemProfile::kHayes);

  // The scenario's side.
  // In a call: off hook, DCD up, on line (data is not read as commands).
  void start_call(host::Nanos now);
  void set_carrier(bool up, host::Nanos now);
  // Bytes to send, starting at `now` (after whatever is still queued).
  void send(const std::string& bytes, host::Nanos now);
  // `count` bytes of bulk_byte(0), bulk_byte(1), ... back to back from `now`, flagged kFiller
  // in the record.
  void start_bulk(uint32_t count, host::Nanos now);
  // The bulk pattern: runs through every byte value but XON and XOFF, so flow control never
  // takes one of them for its own.
  static uint8_t bulk_byte(uint32_t index);
  void set_flow_control(bool on) { flow_control_ = on; }

  // What the modem is and saw.
  bool off_hook() const { return off_hook_; }
  bool carrier() const { return carrier_; }
  bool on_line() const { return on_line_; }
  bool echo() const { return echo_; }
  bool quiet() const { return quiet_; }
  bool verbose() const { return verbose_; }
  ModemProfile profile() const { return profile_; }
  DtrMode dtr_mode() const { return dtr_mode_; }
  bool dtr() const { return dtr_; }
  bool rts() const { return rts_; }
  bool paused() const { return paused_; }
  line::LineFrame frame() const { return frame_; }
  line::LineFrame uart_frame() const { return uart_frame_; }
  // Everything that crossed its line, and its hook.
  const line::LineRecord& record() const { return record_; }
  line::LineRecord& record() { return record_; }
  // The characters received, and those it sent, in order (the bulk ones not included), as far
  // as the record kept them.
  std::string received() const;
  std::string sent() const;
  uint64_t bulk_sent() const { return bulk_sent_; }
  uint32_t bulk_left() const { return bulk_left_; }
  const std::vector<FlowPause>& pauses() const { return pauses_; }

  // The UART's side.
  void settings_changed(uint16_t divisor, uint8_t lcr, host::Nanos now) override;
  void control_changed(uint8_t mcr, host::Nanos now) override;
  uint8_t status_inputs(host::Nanos now) override;
  void character_sent(uint8_t byte, uint16_t divisor, uint8_t lcr, host::Nanos now) override;
  bool receive(host::Nanos now, ReceivedCharacter& out) override;
  host::Nanos next_arrival() const override;

 private:
  struct Queued {
    uint8_t byte;
    uint8_t flags;  // LineEvent flags for the record
    host::Nanos ready;
  };
  struct OnWire {
    uint8_t byte;
    host::Nanos end;
  };
  enum class Command : uint8_t { kIdle, kGotA, kLine };

  void queue(uint8_t byte, uint8_t flags, host::Nanos now);
  void queue_text(const char* text, uint8_t flags, host::Nanos now);
  void restore_profile();
  bool has_next() const;
  host::Nanos next_start() const;
  // Puts on the wire every character that has started by `now`.
  void fill_wire(host::Nanos now);
  void set_hook(bool off, host::Nanos now);
  void hang_up(host::Nanos now);

  // Command mode (modem_commands.cpp).
  void command_byte(uint8_t byte, host::Nanos now);
  bool execute(const std::string& line, host::Nanos now);

  line::LineFrame frame_;
  host::Nanos char_time_;
  line::LineFrame uart_frame_{};
  bool flow_control_ = true;
  bool paused_ = false;
  bool off_hook_ = false;
  bool carrier_ = false;
  bool on_line_ = false;
  ModemProfile profile_;
  bool echo_ = true;
  bool quiet_ = false;
  bool verbose_ = true;
  bool refuse_all_ = false;
  DtrMode dtr_mode_ = DtrMode::kIgnore;
  bool dtr_ = false;
  bool rts_ = false;

  Command command_ = Command::kIdle;
  std::string line_;

  // What waits to be sent, from queue_[queue_head_] on; a plain vector and a small ring
  // below, since every bus cycle asks about them.
  std::vector<Queued> queue_;
  size_t queue_head_ = 0;
  uint32_t bulk_left_ = 0;
  uint32_t bulk_index_ = 0;
  host::Nanos bulk_ready_ = 0;
  uint64_t bulk_sent_ = 0;
  // Characters started and not yet taken by the UART: normally one.
  static constexpr int kWireSlots = 16;
  OnWire wire_[kWireSlots];
  int wire_first_ = 0;
  int wire_count_ = 0;
  host::Nanos wire_free_at_ = 0;

  line::LineRecord record_;
  std::vector<FlowPause> pauses_;
};

}  // namespace zed::sim
