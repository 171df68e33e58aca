#include "platform/line/line_account.h"
#include "platform/host/ascii.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zed::line {

namespace {
using host::ascii::kCr;
using host::ascii::kDelete;
using host::ascii::kFirstPrintable;
using host::ascii::kLf;
using host::ascii::kXoff;
using host::ascii::kXon;

// Characters closer together than this read as one run.
constexpr host::Nanos kRunGap = 100 * 1000000ull;
// Line changes closer together than this share a line of the account (port_close drops RTS a
// few microseconds after set_dtr dropped DTR).
constexpr host::Nanos kMillisecond = 1000000ull;

struct Line {
  host::Nanos at;
  const char* label;  // a run of characters: what the modem did with them
  std::string text;
  uint64_t more = 0;  // bytes of the run past what is shown
};

// One run of characters of a kind, open while more of them follow closely.
struct Run {
  const char* label;
  long line = -1;
  host::Nanos last = 0;
  size_t shown = 0;
};

const char* pin_name(LineEvent::Kind kind) {
  switch (kind) {
    case LineEvent::kDtr:
      return "DTR";
    case LineEvent::kRts:
      return "RTS";
    default:
      return "";
  }
}

// `text` on lines of at most kAccountWidth columns: broken at the last space that fits (or
// wherever a run of characters without one must be), each further line under `indent` blanks.
void write_wrapped(std::FILE* out, const std::string& text, size_t indent) {
  std::string rest = text;
  std::string lead;
  while (lead.size() + rest.size() > kAccountWidth) {
    const size_t room = kAccountWidth - lead.size();
    size_t cut = rest.rfind(' ', room);
    if (cut == std::string::npos || cut <= indent) cut = room;
    std::fprintf(out, "%s%s\n", lead.c_str(), rest.substr(0, cut).c_str());
    rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
    lead.assign(indent, ' ');
  }
  std::fprintf(out, "%s%s\n", lead.c_str(), rest.c_str());
}

// The lines of a heading, each within the width.
void write_heading(std::FILE* out, const std::string& heading) {
  size_t from = 0;
  for (;;) {
    const size_t end = heading.find('\n', from);
    const std::string line = heading.substr(from, end == std::string::npos ? end : end - from);
    write_wrapped(out, line, line.rfind("  ", 0) == 0 ? 4 : 2);
    if (end == std::string::npos) return;
    from = end + 1;
  }
}

// An event's text after `lead` columns; a run of characters keeps to the width, the bytes it
// has no room for counted with those past kAccountRunBytes.
std::string event_text(const Line& line, size_t lead) {
  if (!line.label) return line.text;
  std::string shown = line.text;
  uint64_t more = line.more;
  auto text = [&] {
    std::string t = std::string(line.label) + " \"" + shown + "\"";
    if (more) t += " and " + std::to_string(more) + " bytes more";
    return t;
  };
  while (lead + text().size() > kAccountWidth && !shown.empty()) {
    // A spelled byte ("<CR>") goes whole: every '<' in a run begins one.
    const size_t cut = shown.back() == '>' ? shown.rfind('<') : shown.size() - 1;
    shown.resize(cut);
    ++more;
  }
  return text();
}

std::string key_mark(unsigned pauses) {
  std::string text = "pause ended early by a key";
  if (pauses > 1) text += " (and the " + std::to_string(pauses - 1) + " after it, at once)";
  return text;
}
}  // namespace

std::string readable_byte(uint8_t byte) {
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

bool command_sent(const LineRecord& record) {
  for (const LineEvent& e : record.events()) {
    if (e.kind == LineEvent::kTxd) return true;
  }
  return record.txd_not_kept() > 0;
}

ModemAnswer answer_in(const LineRecord& record) {
  const std::vector<LineEvent>& events = record.events();
  host::Nanos first = host::kNever;
  for (const LineEvent& e : events) {
    if (e.kind == LineEvent::kTxd && e.at < first) first = e.at;
  }
  if (first == host::kNever) return ModemAnswer{};
  host::Nanos end = host::kNever;
  for (const LineEvent& e : events) {
    if (e.kind == LineEvent::kDtr && e.value == 0 && e.at >= first) end = e.at;
  }
  if (end == host::kNever) end = record.stop_time();
  AnswerReader reader;
  for (const LineEvent& e : events) {
    if (e.kind != LineEvent::kRxd || e.at < first || e.at >= end) continue;
    if (e.flags & (LineEvent::kEcho | LineEvent::kFramingError)) continue;
    reader.take(e.value);
  }
  return reader.answer();
}

std::string verdict_of(const LineRecord& record, bool ended_early) {
  if (!command_sent(record))
    return ended_early ? "nothing sent: the run ended early" : "nothing sent: carrier present";
  return verdict_text(answer_in(record));
}

void write_line_account(std::FILE* out, const LineRecord& record, const AccountWords& words) {
  std::vector<Line> lines;
  Run received{"received"}, replied{"replied"}, unflagged{words.unflagged_rxd},
      garbled{"got at another rate or frame"};
  long control_line = -1;
  // What is past a screenful: counted only.
  uint64_t hidden_bytes = 0;
  uint64_t hidden_changes = 0;
  // The line states the account has told (the modem's outputs start low).
  uint8_t dcd = 0;

  auto close_runs = [&] { received.line = replied.line = unflagged.line = garbled.line = -1; };
  // The last lines of the screen are kept for line changes, so that after a flood the
  // sequence's own end (the final DTR drop, the hook) still shows.
  auto room = [&] { return lines.size() < kAccountLines; };
  auto room_for_bytes = [&] { return lines.size() + kAccountChangeLines < kAccountLines; };
  auto add_to_run = [&](Run& run, const LineEvent& e) {
    if (run.line < 0 || e.at - run.last > kRunGap) {
      if (!room_for_bytes()) {
        ++hidden_bytes;
        return;
      }
      run.line = static_cast<long>(lines.size());
      run.shown = 0;
      lines.push_back(Line{e.at, run.label, ""});
    }
    run.last = e.at;
    Line& line = lines[static_cast<size_t>(run.line)];
    if (run.shown < kAccountRunBytes) {
      line.text += readable_byte(e.value);
      ++run.shown;
    } else {
      ++line.more;
    }
  };
  auto add_line = [&](host::Nanos at, std::string text) {
    if (!room()) {
      ++hidden_changes;
      return false;
    }
    lines.push_back(Line{at, nullptr, std::move(text)});
    return true;
  };

  // A far side notes a byte it read once the byte is whole, after line changes that came while
  // it was on the wire; the account tells everything in the order it happened.
  std::vector<LineEvent> events = record.events();
  std::stable_sort(events.begin(), events.end(),
                   [](const LineEvent& a, const LineEvent& b) { return a.at < b.at; });
  for (const LineEvent& e : events) {
    switch (e.kind) {
      case LineEvent::kDtr:
      case LineEvent::kRts: {
        close_runs();
        const char* pin = pin_name(e.kind);
        std::string what = std::string(pin) + (e.value ? " high" : " low");
        if (control_line >= 0 &&
            e.at - lines[static_cast<size_t>(control_line)].at < kMillisecond &&
            lines[static_cast<size_t>(control_line)].text.find(pin) == std::string::npos) {
          lines[static_cast<size_t>(control_line)].text += ", " + what;
        } else if (add_line(e.at, what)) {
          control_line = static_cast<long>(lines.size()) - 1;
        }
        break;
      }
      case LineEvent::kHook:
        add_line(e.at, e.value ? "off hook (line busy)" : "on hook");
        break;
      case LineEvent::kDcd:
        if (e.value != dcd) add_line(e.at, e.value ? "carrier up (in a call)" : "carrier down");
        dcd = e.value;
        break;
      case LineEvent::kTxd:
        add_to_run((e.flags & LineEvent::kFramingError) ? garbled : received, e);
        break;
      case LineEvent::kRxd:
        if (e.flags & LineEvent::kEcho) break;  // the received runs show the same characters
        add_to_run((e.flags & LineEvent::kReply) ? replied : unflagged, e);
        break;
      case LineEvent::kFrame:
      case LineEvent::kCts:
      case LineEvent::kDsr:
      case LineEvent::kRi:
        break;  // the heading and the end tell these
    }
    if (e.kind != LineEvent::kDtr && e.kind != LineEvent::kRts && e.kind != LineEvent::kFrame)
      control_line = -1;
  }
  hidden_bytes += record.txd_not_kept() + record.rxd_not_kept();
  hidden_changes += record.other_not_kept();
  if (words.key_ended_pauses > 0 && words.key_ended_at != host::kNever) {
    // After whatever happened at the same moment: the key ended the wait those were in.
    auto after = std::upper_bound(lines.begin(), lines.end(), words.key_ended_at,
                                  [](host::Nanos at, const Line& line) { return at < line.at; });
    lines.insert(after, Line{words.key_ended_at, nullptr, key_mark(words.key_ended_pauses)});
  }

  write_heading(out, words.heading);
  if (words.discarded_at_open) {
    write_wrapped(out,
                  "  " + std::to_string(words.discarded_at_open) +
                      (words.discarded_at_open == 1 ? " byte" : " bytes") +
                      " waiting before the run, discarded at the open",
                  4);
  }
  const host::Nanos start = record.start_time();
  for (const Line& line : lines) {
    const host::Nanos at = line.at > start ? line.at - start : 0;
    const unsigned long long ms = at / kMillisecond;
    char time[32];
    std::snprintf(time, sizeof time, "  %4llu.%03llu s  ", ms / 1000, ms % 1000);
    write_wrapped(out, time + event_text(line, std::strlen(time)), std::strlen(time));
  }
  if (lines.empty()) std::fprintf(out, "  nothing\n");
  if (hidden_bytes || hidden_changes) {
    std::fprintf(out, "  ... and %llu bytes and %llu line changes more, not shown\n",
                 static_cast<unsigned long long>(hidden_bytes),
                 static_cast<unsigned long long>(hidden_changes));
  }
  if (!words.verdict.empty()) write_wrapped(out, "  " + words.verdict, 4);
  write_wrapped(out, "  At the end: " + words.end_state, 4);
  for (const std::string& note : words.notes) write_wrapped(out, "  " + note, 8);
}

}  // namespace zed::line
