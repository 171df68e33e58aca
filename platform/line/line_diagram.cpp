/*
 * Turns the waveform of a record into rows of text on a time axis that is not to scale. Layout
 * first groups bytes into stretches, then cuts time into segments wherever something happens, then
 * gives each segment its columns; each step reads what the one before left. Drawing paints a row
 * of cells for each wire and renders it twice, as an upper and a lower text row. The rows and the
 * axis take their places from the same column table, which keeps them aligned.
 */
#include "platform/line/line_diagram.h"
#include "platform/host/ascii.h"

#include <algorithm>
#include <cstdio>

#include "platform/line/line_waveform.h"

namespace zed::line {

namespace {
constexpr int kLabelWidth = 4;  // "DTR "
constexpr int kPlotWidth = 75;  // with the label, short of 80 so no terminal wraps
constexpr int kByteWidth = 3;   // the start bit's edge, the byte, the stop bit's edge
// Columns kept free after the last segment, so that an edge at the very end and the level after it
// still show.
constexpr int kTail = 2;
// A pause shorter than this takes one column, shorter than the next three, and a longer one
// the widest pause that fits, with a break mark.
constexpr host::Nanos kBrief = 1000000;
constexpr host::Nanos kLong = 100000000;
constexpr int kShortPauseWidth = 3;
constexpr int kWidestPause = 10;
// Five columns still hold an edge at the start, the two break marks and some plain line after
// them.
constexpr int kNarrowestPause = 5;
// Bytes closer than this many character times draw as one stretch.
constexpr int kJoinCharacters = 3;

// One column of a wire, before it becomes a glyph in each of its two text rows.
enum Cell : uint8_t { kLow, kHigh, kFall, kRise, kBreakLow, kBreakHigh, kBusy };

// Strings, not characters: a box-drawing glyph is several bytes in UTF-8, so columns are counted
// in cells and never in bytes of a rendered line.
struct Glyphs {
  const char* run;
  const char* fall_top;
  const char* fall_bottom;
  const char* rise_top;
  const char* rise_bottom;
  const char* cut;  // the break mark
  const char* tick;
};
constexpr Glyphs kUtf8Glyphs{"\u2500", "\u2510", "\u2514", "\u250c", "\u2518", "\u2571", "\u252c"};
constexpr Glyphs kAsciiGlyphs{"-", "+", "+", "+", "+", "/", "+"};

struct Stretch {
  host::Nanos begin;
  host::Nanos end;
  host::Nanos char_time;
  int width = 0;  // as drawn byte by byte
  int drawn = 0;  // as it fits: less than width draws the stretch as busy, without its bytes
};

// Points into the waveform, but names its stretch by index, because the vector of stretches may
// move while it grows.
struct PlacedByte {
  int way;
  const WireByte* byte;
  size_t stretch;
  int offset;  // columns from the stretch's start, drawn byte by byte
};

struct Segment {
  host::Nanos from;
  host::Nanos to;
  int stretch;  // -1 for a pause
  int width;
  bool cut;
};

// Rounds to the nearest column: with a character time of 1000, a time 400 in gives (1200 + 500) /
// 1000 = 1, and 500 in gives 2. From the end on it is the full width, which crowded bytes may have
// made larger than the time alone would.
int offset_in(const Stretch& s, host::Nanos t) {
  if (t >= s.end) return s.width;
  const host::Nanos rel = t - s.begin;
  const int offset = static_cast<int>((rel * kByteWidth + s.char_time / 2) / s.char_time);
  return std::min(offset, s.width);
}

// Rounds down, and maps the full width exactly to the drawn one: width 30 drawn as 10 puts offset
// 15 at 5.
int scaled(const Stretch& s, int offset) {
  if (s.drawn == s.width || s.width == 0) return offset;
  return offset * s.drawn / s.width;
}

int pause_width(host::Nanos length, int widest) {
  if (length < kBrief) return 1;
  if (length < kLong) return kShortPauseWidth;
  return widest;
}

std::string seconds(host::Nanos t) {
  // Whole milliseconds, as the account gives its times.
  const unsigned long long ms = t / 1000000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu", ms / 1000, ms % 1000);
  return text;
}

// At most two characters, since the text goes under the last two of a byte's three columns and
// must not reach the next byte.
std::string byte_text(const WireByte& b) {
  using host::ascii::kCr, host::ascii::kLf, host::ascii::kSpace, host::ascii::kDelete;
  if (b.flags & LineEvent::kFramingError) return "?";
  if (b.value == kCr) return "CR";
  if (b.value == kLf) return "LF";
  if (b.value == kSpace) return "SP";
  if (b.value > kSpace && b.value < kDelete) return std::string(1, static_cast<char>(b.value));
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", b.value);
  return hex;
}

class Layout {
 public:
  explicit Layout(const LineWaveform& wave) : wave_(wave) {
    find_stretches();
    find_segments();
    fit();
  }

  std::vector<std::string> draw(const Glyphs& g) const;

 private:
  void find_stretches();
  void find_segments();
  void fit();
  int column_of(host::Nanos t) const;
  std::vector<Cell> modem_cells(int wire) const;
  std::vector<Cell> data_cells(int way, std::string& text) const;
  void mark_cuts(std::vector<Cell>& cells) const;
  std::string render(const std::vector<Cell>& cells, bool top, const Glyphs& g) const;

  // Held by reference, and bytes_ points into it: the waveform must outlive the layout.
  const LineWaveform& wave_;
  std::vector<Stretch> stretches_;
  std::vector<PlacedByte> bytes_;
  std::vector<Segment> segments_;
  std::vector<int> columns_;  // where each segment starts; one more for the end
};

// Merges both ways in order of start time and opens a new stretch when a byte starts more than
// three character times after the last one's end; at 1200 baud 8N1 that is a gap of about 25 ms.
// Offsets are worked out against a copy of the stretch without an end or a width limit, as the
// real ones are still growing.
void Layout::find_stretches() {
  struct Item {
    int way;
    const WireByte* byte;
  };
  std::vector<Item> items;
  for (int way : {kWireTxd, kWireRxd}) {
    for (const WireByte& b : wave_.bytes[way]) items.push_back(Item{way, &b});
  }
  // Stable, so bytes that start together keep TXD before RXD and their order within one way.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.byte->at < b.byte->at; });
  int last_end[2] = {0, 0};
  for (const Item& item : items) {
    const WireByte& b = *item.byte;
    const host::Nanos end = b.at + b.length;
    if (stretches_.empty() ||
        b.at > stretches_.back().end + kJoinCharacters * stretches_.back().char_time) {
      // A byte of no length counts as one nanosecond long, because offset_in divides by the
      // character time.
      stretches_.push_back(Stretch{b.at, end, b.length ? b.length : 1});
      last_end[0] = last_end[1] = 0;
    }
    Stretch& s = stretches_.back();
    // The two ways may overlap, so a later start can have an earlier end; the stretch never
    // shrinks.
    if (end > s.end) s.end = end;
    // Each byte gets its own columns, even where the line's times crowd two into one.
    const int offset =
        std::max(offset_in(Stretch{s.begin, host::kNever, s.char_time, 1 << 30, 0}, b.at),
                 last_end[item.way]);
    // Kept per way: bytes crossing at the same moment may share columns, as they are drawn on
    // different rows.
    last_end[item.way] = offset + kByteWidth;
    s.width = std::max(s.width, last_end[item.way]);
    bytes_.push_back(PlacedByte{item.way, item.byte, stretches_.size() - 1, offset});
  }
  for (Stretch& s : stretches_) s.drawn = s.width;
}

// Every level change and stretch boundary becomes a cut, so a change falls on the start of a
// segment and a segment lies wholly inside a stretch or wholly outside. A change in the middle of
// a stretch splits it into several segments.
void Layout::find_segments() {
  std::vector<host::Nanos> times{0, wave_.end};
  for (int wire : {kWireDtr, kWireRts, kWireDcd}) {
    for (const LevelChange& c : wave_.changes[wire]) times.push_back(c.at);
  }
  for (const Stretch& s : stretches_) {
    times.push_back(s.begin);
    times.push_back(s.end);
  }
  std::sort(times.begin(), times.end());
  // A repeated time would make an empty segment, which would still take a column as a pause.
  times.erase(std::unique(times.begin(), times.end()), times.end());
  size_t next = 0;
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    Segment seg{times[i], times[i + 1], -1, 0, false};
    while (next < stretches_.size() && stretches_[next].end <= seg.from) ++next;
    if (next < stretches_.size() && stretches_[next].begin <= seg.from &&
        seg.to <= stretches_[next].end) {
      seg.stretch = static_cast<int>(next);
    }
    segments_.push_back(seg);
  }
}

// Narrows the long pauses one column at a time until all fits. With 48 columns of bytes and three
// long pauses, widths 10 and 9 need 80 and 77 columns with the tail; width 8 needs 74 and is
// taken.
void Layout::fit() {
  int bytes_width = 0;
  for (const Stretch& s : stretches_) bytes_width += s.width;
  int widest = kWidestPause;
  int pauses = 0;
  for (;; --widest) {
    pauses = 0;
    for (const Segment& seg : segments_) {
      if (seg.stretch < 0) pauses += pause_width(seg.to - seg.from, widest);
    }
    if (pauses + bytes_width + kTail <= kPlotWidth || widest == kNarrowestPause) break;
  }
  // Too many bytes to show one by one: each stretch gets its share of what is left. Where the
  // pauses alone crowd the plot, bytes that fit it stay readable and the tail is cut instead.
  const int room = kPlotWidth - kTail - pauses;
  // With pauses taking 55 columns, room is 18, under a third of the plot: 30 columns of bytes then
  // stay readable and the drawing runs off the right edge.
  const bool crowded = room < kPlotWidth / 3 && bytes_width <= kPlotWidth - kTail;
  if (bytes_width > room && !crowded) {
    // At least one column for each stretch, even when room is negative. Widths 90 and 30 with room
    // for 60 become 45 and 15. Once this runs, each stretch is narrower than its full width, so
    // they are all drawn as busy.
    const int share = std::max(room, static_cast<int>(stretches_.size()));
    for (Stretch& s : stretches_) s.drawn = std::max(1, s.width * share / bytes_width);
  }
  int column = 0;
  for (Segment& seg : segments_) {
    columns_.push_back(column);
    if (seg.stretch >= 0) {
      const Stretch& s = stretches_[seg.stretch];
      // A difference of two scaled positions, so the pieces of a split stretch add up to exactly
      // its drawn width; rounding each piece by itself could lose columns.
      seg.width = scaled(s, offset_in(s, seg.to)) - scaled(s, offset_in(s, seg.from));
    } else {
      seg.width = pause_width(seg.to - seg.from, widest);
      // The same limit at which pause_width gives the widest pause, so a break mark always has its
      // room.
      seg.cut = seg.to - seg.from >= kLong;
    }
    column += seg.width;
  }
  // The end column gives the last segment a right edge and a place to times at or past the end.
  columns_.push_back(column);
}

// Segments follow each other without gaps, so a binary search on their ends works. Inside a
// stretch the column moves with the bytes; inside a pause it is the pause's first column.
int Layout::column_of(host::Nanos t) const {
  // The first segment that ends after t.
  const auto found = std::upper_bound(segments_.begin(), segments_.end(), t,
                                      [](host::Nanos v, const Segment& seg) { return v < seg.to; });
  if (found != segments_.end()) {
    const size_t i = static_cast<size_t>(found - segments_.begin());
    const Segment& seg = *found;
    if (t <= seg.from || seg.stretch < 0) return columns_[i];
    const Stretch& s = stretches_[seg.stretch];
    const int into = scaled(s, offset_in(s, t)) - scaled(s, offset_in(s, seg.from));
    return std::min(columns_[i] + into, columns_[i + 1]);
  }
  return columns_.back();
}

// Each change repaints everything to its right, and the next change overwrites that, so changes
// must come in time order.
std::vector<Cell> Layout::modem_cells(int wire) const {
  std::vector<Cell> cells(kPlotWidth, wave_.initial[wire] ? kHigh : kLow);
  int last_edge = -1;
  for (const LevelChange& change : wave_.changes[wire]) {
    // Two changes in one column would hide each other: the later one moves on.
    const int column = std::max(column_of(change.at), last_edge + 1);
    if (column >= kPlotWidth) break;
    last_edge = column;
    cells[column] = change.high ? kRise : kFall;
    std::fill(cells.begin() + column + 1, cells.end(), change.high ? kHigh : kLow);
  }
  return cells;
}

std::vector<Cell> Layout::data_cells(int way, std::string& text) const {
  std::vector<Cell> cells(kPlotWidth, kHigh);  // a line at rest marks
  text.assign(kPlotWidth, ' ');
  std::vector<size_t> counts(stretches_.size(), 0);
  for (const PlacedByte& p : bytes_) counts[p.stretch] += p.way == way;
  // No stretch has this index, so the first busy one is not taken for already drawn.
  size_t counted = stretches_.size();
  for (const PlacedByte& p : bytes_) {
    if (p.way != way) continue;
    const Stretch& s = stretches_[p.stretch];
    const int first = column_of(s.begin);
    // bytes_ is in time order, so whatever follows lies further right still.
    if (first >= kPlotWidth) break;
    if (s.drawn < s.width) {
      // Busy: the whole stretch, and how many bytes it held.
      if (counted == p.stretch) continue;
      counted = p.stretch;
      for (int c = first; c < first + s.drawn && c < kPlotWidth; ++c) cells[c] = kBusy;
      const size_t n = counts[p.stretch];
      const std::string count = std::to_string(n) + (n == 1 ? " byte" : " bytes");
      // A count that would pass the edge is left out, as replacing there would make the row longer
      // than the plot.
      if (first + static_cast<int>(count.size()) <= kPlotWidth)
        text.replace(first, count.size(), count);
      continue;
    }
    const int column = first + p.offset;
    if (column + kByteWidth > kPlotWidth) break;
    // A fall, a low and a rise stand for the whole byte; its bits are not drawn. A CR at column 10
    // falls at 10 and rises at 12, with its text in 11 and 12.
    cells[column] = kFall;
    for (int c = column + 1; c < column + kByteWidth - 1; ++c) cells[c] = kLow;
    cells[column + kByteWidth - 1] = kRise;
    const std::string t = byte_text(*p.byte);
    text.replace(column + 1, t.size(), t);
  }
  return cells;
}

// A pause at column 20, 8 wide, gets its marks at 23 and 24. The pause's first column is left
// alone, and only plain levels change, so an edge is never hidden.
void Layout::mark_cuts(std::vector<Cell>& cells) const {
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (!segments_[i].cut) continue;
    const int middle = columns_[i] + segments_[i].width / 2;
    for (int c : {middle - 1, middle}) {
      if (c <= columns_[i] || c >= kPlotWidth) continue;
      if (cells[c] == kHigh) cells[c] = kBreakHigh;
      if (cells[c] == kLow) cells[c] = kBreakLow;
    }
  }
}

std::string Layout::render(const std::vector<Cell>& cells, bool top, const Glyphs& g) const {
  std::string line;
  for (Cell cell : cells) {
    switch (cell) {
      case kHigh:
        line += top ? g.run : " ";
        break;
      case kLow:
        line += top ? " " : g.run;
        break;
      case kFall:
        line += top ? g.fall_top : g.fall_bottom;
        break;
      case kRise:
        line += top ? g.rise_top : g.rise_bottom;
        break;
      case kBreakHigh:
        line += top ? g.cut : " ";
        break;
      case kBreakLow:
        line += top ? " " : g.cut;
        break;
      case kBusy:
        line += g.run;
        break;
    }
  }
  return line;
}

std::string trimmed(std::string line) {
  // For a line of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0: the whole
  // line goes.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

std::vector<std::string> Layout::draw(const Glyphs& g) const {
  std::vector<std::string> lines;
  lines.push_back(std::string("The line, in seconds (") + g.cut + g.cut +
                  ": a pause drawn short):");
  const std::string indent(kLabelWidth, ' ');
  auto add_rows = [&](int wire, std::vector<Cell> cells) {
    mark_cuts(cells);
    std::string name = kWireNames[wire];
    name.resize(kLabelWidth, ' ');
    lines.push_back(trimmed(name + render(cells, true, g)));
    lines.push_back(trimmed(indent + render(cells, false, g)));
  };
  add_rows(kWireDtr, modem_cells(kWireDtr));
  add_rows(kWireRts, modem_cells(kWireRts));
  for (int way : {kWireTxd, kWireRxd}) {
    std::string text;
    add_rows(way, data_cells(way, text));
    // data_cells has filled the text by now; a way without bytes gets no text row.
    if (!trimmed(text).empty()) lines.push_back(trimmed(indent + text));
  }
  add_rows(kWireDcd, modem_cells(kWireDcd));

  // The axis: a tick under each time it names, where the name has room.
  std::vector<std::string> axis(kPlotWidth, g.run);
  std::string labels(kPlotWidth, ' ');
  int free_from = 0;
  auto label = [&](host::Nanos t, int column) {
    const std::string text = seconds(t);
    const int width = static_cast<int>(text.size());
    // A label near the right edge moves left to fit while its tick stays: "12.345" for column 73
    // starts at 69.
    int at = std::min(column, kPlotWidth - width);
    // The earlier label wins when two would touch. This also drops the second naming of a time
    // where two pauses meet.
    if (at < free_from || column >= kPlotWidth) return;
    labels.replace(at, width, text);
    axis[column] = g.tick;
    free_from = at + width + 1;
  };
  label(0, 0);
  for (size_t i = 0; i < segments_.size(); ++i) {
    const Segment& seg = segments_[i];
    if (seg.stretch >= 0 || seg.to - seg.from < kBrief) continue;
    label(seg.from, columns_[i]);
    label(seg.to, columns_[i + 1]);
  }
  // The same columns as in mark_cuts, so the breaks line up through all rows. They lie strictly
  // inside a pause and ticks at its ends, so no tick is overwritten.
  for (size_t i = 0; i < segments_.size(); ++i) {
    if (!segments_[i].cut) continue;
    const int middle = columns_[i] + segments_[i].width / 2;
    for (int c : {middle - 1, middle}) {
      if (c > columns_[i] && c < kPlotWidth) axis[c] = g.cut;
    }
  }
  std::string axis_line = indent;
  for (const std::string& piece : axis) axis_line += piece;
  lines.push_back(axis_line);
  lines.push_back(trimmed(indent + labels));
  return lines;
}
}  // namespace

std::vector<std::string> line_diagram(const LineRecord& record, host::Charset charset) {
  // A named local, because the layout below refers to it until the drawing is done.
  const LineWaveform wave = line_waveform(record);
  return Layout(wave).draw(charset == host::Charset::kUtf8 ? kUtf8Glyphs : kAsciiGlyphs);
}

}  // namespace zed::line
