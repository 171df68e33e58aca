// The modem's command mode: echo, the "AT" command line and its result codes.
#include <ctype.h>

#include "platform/host/ascii.h"
#include "platform/sim/modem.h"

namespace zed::sim {

namespace {
using host::ascii::kBackspace;
using host::ascii::kCr;
using host::ascii::kFirstPrintable;
constexpr size_t kLineLimit = 40;  // the command buffer; a longer line is an error
constexpr char kOk[] = "\r\nOK\r\n";
constexpr char kError[] = "\r\nERROR\r\n";
constexpr char kOkNumeric[] = "0\r";
constexpr char kErrorNumeric[] = "4\r";

struct ProfileName {
  const char* name;
  ModemProfile profile;
};
constexpr ProfileName kProfileNames[] = {{"hayes", ModemProfile::kHayes},
                                         {"hangup-on-dtr", ModemProfile::kHangUpOnDtr},
                                         {"silent", ModemProfile::kSilent},
                                         {"error", ModemProfile::kError}};

// The number after a command letter: none counts as 0. Advances `i` past its digits.
int number_at(const std::string& line, size_t& i) {
  // The value sticks at 256 once it passes 255, so a long run of digits can't overflow and still
  // fails every range check: 999 gives 256, and a further 9 makes 2569, which is 256 again.
  int n = 0;
  while (i < line.size() && isdigit(static_cast<unsigned char>(line[i]))) {
    n = n * 10 + (line[i] - '0');
    if (n > 255) n = 256;
    ++i;
  }
  return n;
}
}  // namespace

bool modem_profile_named(const std::string& name, ModemProfile& profile) {
  for (const ProfileName& p : kProfileNames) {
    if (name == p.name) {
      profile = p.profile;
      return true;
    }
  }
  return false;
}

const char* modem_profile_names() {
  return "hayes, hangup-on-dtr, silent, error";
}

namespace {
// What ATZ gives back: the profile's own settings.
struct Stored {
  bool echo;
  bool quiet;
  DtrMode dtr_mode;
};
// Shared by restore_profile and the Z command, so both give the same settings. Verbose is not
// stored because each caller sets it to true.
Stored stored_settings(ModemProfile profile) {
  return Stored{profile != ModemProfile::kSilent, profile == ModemProfile::kSilent,
                profile == ModemProfile::kHangUpOnDtr ? DtrMode::kHangUp : DtrMode::kIgnore};
}
}  // namespace

void Modem::restore_profile() {
  const Stored stored = stored_settings(profile_);
  echo_ = stored.echo;
  quiet_ = stored.quiet;
  verbose_ = true;
  // Set only here, from the profile; no command can change it.
  refuse_all_ = profile_ == ModemProfile::kError;
  dtr_mode_ = stored.dtr_mode;
}

void Modem::command_byte(uint8_t byte, host::Nanos now) {
  // Echoed as received, before the case is folded and before the line runs, so the CR that ends
  // ATE0 is still echoed.
  if (echo_) queue(byte, line::LineEvent::kEcho, now);
  uint8_t upper = static_cast<uint8_t>(toupper(byte));
  switch (command_) {
    case Command::kIdle:
      if (upper == 'A') command_ = Command::kGotA;
      return;
    case Command::kGotA:
      if (upper == 'T') {
        command_ = Command::kLine;
        line_.clear();
      } else if (upper != 'A') {
        command_ = Command::kIdle;
      }
      return;
    case Command::kLine:
      if (byte == kCr) {
        command_ = Command::kIdle;
        // The tests run in this order so that a refused or overlong line never reaches execute and
        // changes nothing. The length leaves out the "AT" but counts spaces.
        bool ok = !refuse_all_ && line_.size() <= kLineLimit && execute(line_, now);
        // Q1 (set by this very line, too) keeps every result code back.
        if (!quiet_) {
          // Read after execute, so ATV0 is itself answered with "0" and CR. A line that fails is
          // answered under the old settings.
          const char* result = verbose_ ? (ok ? kOk : kError) : (ok ? kOkNumeric : kErrorNumeric);
          queue_text(result, line::LineEvent::kReply, now);
        }
      } else if (byte == kBackspace) {
        if (!line_.empty()) line_.pop_back();
      } else if (byte >= kFirstPrintable) {
        // Stored in upper case, which execute relies on. An overlong line keeps growing until its
        // CR, and backspaces can still bring it back within the limit. Other control characters
        // are dropped.
        line_.push_back(static_cast<char>(upper));
      }
      return;
  }
}

bool Modem::execute(const std::string& line, host::Nanos now) {
  // Checked whole before any of it takes effect, as one command line.
  bool echo = echo_;
  // The loop changes only these copies, and every early return leaves the modem as it was: "E0X"
  // fails at X and echo stays on. An empty line, plain AT, succeeds.
  bool quiet = quiet_;
  bool verbose = verbose_;
  bool off_hook = off_hook_;
  DtrMode dtr_mode = dtr_mode_;
  for (size_t i = 0; i < line.size();) {
    char c = line[i++];
    if (c == ' ') continue;
    if (c == '&') {
      // The D must follow the ampersand directly; a space between them fails the line.
      if (i >= line.size() || line[i++] != 'D') return false;
      int n = number_at(line, i);
      if (n > 2) return false;
      dtr_mode = n == 0 ? DtrMode::kIgnore : n == 1 ? DtrMode::kCommandMode : DtrMode::kHangUp;
      continue;
    }
    // Digits must touch their letter: "E 1" reads as E0, then fails on the stray 1.
    int n = number_at(line, i);
    switch (c) {
      case 'E':
        if (n > 1) return false;
        echo = n == 1;
        break;
      case 'H':
        if (n > 1) return false;
        off_hook = n == 1;
        break;
      case 'Q':
        if (n > 1) return false;
        quiet = n == 1;
        break;
      case 'V':
        if (n > 1) return false;
        verbose = n == 1;
        break;
      case 'Z': {
        if (n > 0) return false;
        // Goes into the copies like any other command, so what follows on the line applies on top:
        // "ZE0" ends with echo off.
        const Stored stored = stored_settings(profile_);
        echo = stored.echo;
        quiet = stored.quiet;
        verbose = true;
        dtr_mode = stored.dtr_mode;
        off_hook = false;
        break;
      }
      default:
        return false;
    }
  }
  echo_ = echo;
  quiet_ = quiet;
  verbose_ = verbose;
  dtr_mode_ = dtr_mode;
  // Going on hook also drops the carrier, while going off hook never raises it. H0 when already on
  // hook leaves the carrier alone.
  if (off_hook != off_hook_) {
    set_hook(off_hook, now);
    if (!off_hook) set_carrier(false, now);
  }
  return true;
}

}  // namespace zed::sim
