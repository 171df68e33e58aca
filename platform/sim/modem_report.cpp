// A person's account of a modem's timeline: pins, characters in readable runs, hook and
// carrier, times in seconds with milliseconds.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/sim/pc.h"

namespace zed::sim {

namespace {

// Characters closer together than this read as one run.
constexpr host::Nanos kRunGap = 100 * 1000000ull;
// Pin changes closer together than this share a line (port_close drops RTS a few
// microseconds after set_dtr dropped DTR).
constexpr host::Nanos kMillisecond = 1000000ull;

struct Line {
  host::Nanos at;
  const char* label;  // a run of characters: what the modem did with them
  std::string text;
};

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;
constexpr uint8_t kFirstPrintable = 32;
constexpr uint8_t kDelete = 127;

std::string readable(uint8_t byte) {
  switch (byte) {
    case kCr:
      return "<CR>";
    case kLf:
      return "<LF>";
    case kXon:
      return "<XON>";
    case kXoff:
      return "<XOFF>";
    default:
      break;
  }
  // The marks of this notation are spelled out as well, so a run reads one way only.
  if (byte >= kFirstPrintable && byte < kDelete && byte != '<' && byte != '"') {
    return std::string(1, static_cast<char>(byte));
  }
  char hex[8];
  std::snprintf(hex, sizeof hex, "<%02X>", byte);
  return hex;
}

// One run of characters of a kind, open while more of them follow closely.
struct Run {
  const char* label;
  int line = -1;
  host::Nanos last = 0;
};

}  // namespace

void write_modem_report(std::FILE* out, const Modem& modem, const char* heading) {
  std::vector<ModemEvent> events = modem.timeline();
  std::stable_sort(events.begin(), events.end(),
                   [](const ModemEvent& a, const ModemEvent& b) { return a.at < b.at; });

  std::vector<Line> lines;
  Run received{"received"}, replied{"replied"}, sent{"sent"},
      garbled{"got at another rate or frame"};
  int control_line = -1;
  auto close_runs = [&] { received.line = replied.line = sent.line = garbled.line = -1; };
  auto add_to_run = [&](Run& run, const ModemEvent& e) {
    if (run.line < 0 || e.at - run.last > kRunGap) {
      run.line = static_cast<int>(lines.size());
      lines.push_back(Line{e.at, run.label, ""});
    }
    run.last = e.at;
    lines[run.line].text += readable(e.value);
  };

  for (const ModemEvent& e : events) {
    switch (e.kind) {
      case ModemEvent::kDtr:
      case ModemEvent::kRts: {
        close_runs();
        const char* pin = e.kind == ModemEvent::kDtr ? "DTR" : "RTS";
        std::string what = std::string(pin) + (e.value ? " high" : " low");
        if (control_line >= 0 && e.at - lines[control_line].at < kMillisecond &&
            lines[control_line].text.find(pin) == std::string::npos) {
          lines[control_line].text += ", " + what;
        } else {
          control_line = static_cast<int>(lines.size());
          lines.push_back(Line{e.at, nullptr, what});
        }
        break;
      }
      case ModemEvent::kHook:
        lines.push_back(Line{e.at, nullptr, e.value ? "off hook (line busy)" : "on hook"});
        break;
      case ModemEvent::kCarrier:
        lines.push_back(Line{e.at, nullptr, e.value ? "carrier up (in a call)" : "carrier down"});
        break;
      case ModemEvent::kReceived:
        add_to_run(received, e);
        break;
      case ModemEvent::kReply:
        add_to_run(replied, e);
        break;
      case ModemEvent::kSent:
        add_to_run(sent, e);
        break;
      case ModemEvent::kFramingError:
        add_to_run(garbled, e);
        break;
      case ModemEvent::kEcho:
        break;  // the received runs show the same characters
    }
    if (e.kind != ModemEvent::kDtr && e.kind != ModemEvent::kRts) control_line = -1;
  }

  // Lines were made in the order of the events they begin with, so they are in time order.
  std::fprintf(out, "%s\n", heading);
  for (const Line& line : lines) {
    unsigned long long ms = line.at / kMillisecond;
    std::string text = line.text;
    if (line.label) text = std::string(line.label) + " \"" + text + "\"";
    std::fprintf(out, "  %4llu.%03llu s  %s\n", ms / 1000, ms % 1000, text.c_str());
  }
  if (lines.empty()) std::fprintf(out, "  nothing\n");
  std::fprintf(out, "  At the end: %s%s\n", modem.off_hook() ? "off hook (line busy)" : "on hook",
               modem.carrier() ? ", carrier up" : "");
}

}  // namespace zed::sim
