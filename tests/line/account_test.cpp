// The record of the line and the views of it: a flood one way keeps the other way's bytes and
// the line changes, the answer is what came back in its window, and the account stays a
// screenful whatever the far side sent.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>

#include "platform/line/line_account.h"
#include "platform/line/line_record.h"

namespace zed::line {
namespace {

using host::Nanos;
constexpr Nanos kMs = 1000000;

void note_text(LineRecord& record, Nanos at, LineEvent::Kind kind, const std::string& text,
               uint8_t flags = 0) {
  for (char c : text) {
    record.note(at, kind, static_cast<uint8_t>(c), flags);
    at += 8 * kMs;
  }
}

// The shape of a sending road: DTR pulse, the command at 2 s, the final drop at 3 s.
LineRecord sending_road() {
  LineRecord record;
  record.note(0, LineEvent::kDtr, 1);
  record.note(0, LineEvent::kDtr, 0);
  record.note(1000 * kMs, LineEvent::kDtr, 1);
  note_text(record, 2000 * kMs, LineEvent::kTxd, "ATH1\r\n");
  return record;
}

std::string account_of(const LineRecord& record, uint64_t discarded_at_open = 0) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  AccountWords words;
  words.discarded_at_open = discarded_at_open;
  words.heading = "The modem:";
  words.verdict = verdict_of(record);
  words.end_state = "on hook";
  write_line_account(out, record, words);
  std::fclose(out);
  std::string result(text, size);
  free(text);
  return result;
}

TEST(LineRecord, EachWayAndTheLineChangesHaveRoomOfTheirOwn) {
  LineRecord record(8);
  for (int i = 0; i < 20; ++i) record.note(i, LineEvent::kRxd, 'x');
  note_text(record, 100, LineEvent::kTxd, "ATH1\r\n");
  record.note(200, LineEvent::kDtr, 0);
  EXPECT_EQ(record.rxd_not_kept(), 12u);
  EXPECT_EQ(record.txd_not_kept(), 0u);
  EXPECT_EQ(record.other_not_kept(), 0u);
  EXPECT_EQ(record.events().size(), 8u + 6u + 1u);
  EXPECT_EQ(record.events().back().kind, LineEvent::kDtr);
  for (int i = 0; i < 10; ++i) record.note(300, LineEvent::kRts, i & 1);
  EXPECT_EQ(record.other_not_kept(), 3u);
}

struct WindowCase {
  const char* name;
  Nanos reply_at;
  bool final_drop;  // false: --keep-dtr, the window ends at the record's stop
  uint8_t flags;
  const char* verdict;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

const WindowCase kWindowCases[] = {
    {"reply_before_the_drop", 2100 * kMs, true, 0, "answered OK"},
    {"reply_after_the_drop", 3100 * kMs, true, 0, "no answer"},
    {"reply_before_the_command", 1500 * kMs, true, 0, "no answer"},
    {"kept_dtr_until_the_stop", 3100 * kMs, false, 0, "answered OK"},
    {"kept_dtr_after_the_stop", 3600 * kMs, false, 0, "no answer"},
    {"an_echo_is_no_answer", 2100 * kMs, true, LineEvent::kEcho, "no answer"},
    {"garbled_is_no_answer", 2100 * kMs, true, LineEvent::kFramingError, "no answer"},
};

class AnswerWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AnswerWindow, FromTheFirstByteOfTheCommandToTheFinalDrop) {
  const WindowCase& c = GetParam();
  LineRecord record = sending_road();
  note_text(record, c.reply_at, LineEvent::kRxd, "\r\nOK\r\n", c.flags);
  if (c.final_drop) record.note(3000 * kMs, LineEvent::kDtr, 0);
  record.stop(3500 * kMs);
  EXPECT_EQ(verdict_of(record), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerWindow, ::testing::ValuesIn(kWindowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineAccount, NothingSentIsTheCarrierRoad) {
  LineRecord record;
  record.note(0, LineEvent::kDcd, 1);
  EXPECT_EQ(verdict_of(record), "nothing sent: carrier present");
  EXPECT_EQ(account_of(record),
            "The modem:\n"
            "     0.000 s  carrier up (in a call)\n"
            "  nothing sent: carrier present\n"
            "  At the end: on hook\n");
}

// Bytes that waited in the device before time 0 (either home counts them at its open) get one
// line of their own before the first event, and none when there were none.
TEST(LineAccount, WhatWaitedBeforeTheRunIsCountedBeforeItsFirstEvent) {
  const struct {
    uint64_t discarded;
    const char* line;
  } cases[] = {{0, ""},
               {1, "  1 byte waiting before the run, discarded at the open\n"},
               {6, "  6 bytes waiting before the run, discarded at the open\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discarded);
    const std::string text = account_of(sending_road(), c.discarded);
    EXPECT_EQ(text.rfind(std::string("The modem:\n") + c.line + "     0.000 s  DTR high", 0), 0u)
        << text;
  }
}

TEST(LineAccount, AFloodStaysAScreenfulAndIsCounted) {
  LineRecord record(1000);
  record.note(0, LineEvent::kDtr, 1);
  // Bursts far enough apart to be runs of their own, and one endless run.
  for (int burst = 0; burst < 100; ++burst)
    note_text(record, burst * 1000 * kMs, LineEvent::kRxd, "noise");
  for (int i = 0; i < 5000; ++i) record.note(200000 * kMs + i * kMs, LineEvent::kRxd, 'x');
  record.note(300000 * kMs, LineEvent::kDtr, 0);
  const std::string text = account_of(record);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_LE(lines, kAccountLines + 4) << text;
  // 100 bursts of 5 and 5000 more: 1000 kept, and those past the screen counted with the rest.
  EXPECT_NE(text.find("... and "), std::string::npos) << text;
  EXPECT_NE(text.find("bytes and 0 line changes more, not shown"), std::string::npos) << text;
  EXPECT_NE(text.find("300.000 s  DTR low\n"), std::string::npos) << "the end still shows";
}

TEST(LineAccount, ALongRunShowsItsFirstBytesAndCountsTheRest) {
  // Plain bytes, and spelled ones that must never be cut in two.
  for (const uint8_t byte : {uint8_t{'x'}, uint8_t{'\r'}}) {
    SCOPED_TRACE(readable_byte(byte));
    LineRecord record = sending_road();
    for (int i = 0; i < 1000; ++i) record.note(2100 * kMs + i * kMs, LineEvent::kRxd, byte);
    const std::string text = account_of(record);
    const size_t at = text.find("replied \"");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    const size_t start = text.rfind('\n', at) + 1;
    EXPECT_LE(end - start, kAccountWidth) << text;
    // The first bytes as many as the line has room for, and every other one counted.
    const std::string spelled = readable_byte(byte);
    const size_t quote_end = text.find('"', at + 9);
    const std::string shown = text.substr(at + 9, quote_end - at - 9);
    ASSERT_EQ(shown.size() % spelled.size(), 0u) << shown;
    const size_t count = shown.size() / spelled.size();
    EXPECT_GE(count, 8u);
    EXPECT_LE(count, kAccountRunBytes);
    for (size_t i = 0; i < count; ++i)
      EXPECT_EQ(shown.substr(i * spelled.size(), spelled.size()), spelled);
    EXPECT_EQ(text.substr(quote_end, end - quote_end),
              "\" and " + std::to_string(1000 - count) + " bytes more")
        << text;
  }
}

TEST(LineAccount, BytesAreSpelledOneWayOnly) {
  EXPECT_EQ(readable_byte('A'), "A");
  EXPECT_EQ(readable_byte('\r'), "<CR>");
  EXPECT_EQ(readable_byte('<'), "<3C>");
  EXPECT_EQ(readable_byte('"'), "<22>");
  EXPECT_EQ(readable_byte(0xFF), "<FF>");
}

}  // namespace
}  // namespace zed::line
