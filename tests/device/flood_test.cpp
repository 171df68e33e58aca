// A far side that sends without pause: the device line takes one byte per character time and
// no more, so the run ends as it would without the flood, at the same moments, and what the
// program holds of the flood stays bounded whatever its length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_line_double.h"
#include "platform/host/trace.h"
#include "platform/line/line_frame.h"

namespace zed::test {
namespace {

using DeviceFlood = DeviceRun;

TEST_F(DeviceFlood, TheRunKeepsItsTimingAndTakesOneByteACharacterTime) {
  for (const char* tail : {"COM2", "COM2 X"}) {
    SCOPED_TRACE(tail);
    device_ = FakeLineControl(clock_);
    clock_.set(0);
    ASSERT_EQ(run(tail), 0);
    const std::vector<FakeLineControl::Event> quiet = device_.events;
    const Nanos quiet_end = clock_.now();

    device_ = FakeLineControl(clock_);
    device_.floods = true;
    clock_.set(0);
    ASSERT_EQ(run(tail), 0);
    EXPECT_TRUE(screen_shows(kOffhookSent) || screen_shows(kOnhookSent));
    ASSERT_EQ(device_.events.size(), quiet.size());
    for (size_t i = 0; i < quiet.size(); ++i) {
      EXPECT_EQ(device_.events[i].what, quiet[i].what);
      EXPECT_EQ(device_.events[i].at, quiet[i].at) << quiet[i].what;
    }
    EXPECT_EQ(clock_.now(), quiet_end);

    // Never more than the line could carry: at 9600 baud before the driver's 1200, a
    // character a little over 1 ms; one byte on its way at any time.
    const Nanos fastest = line::character_time(line::LineFrame{kFound9600.divisor, kFound9600.lcr});
    EXPECT_LE(device_.reads, static_cast<uint64_t>(quiet_end / fastest) + 2);
    EXPECT_GT(device_.reads, 100u) << "the flood did reach the driver";
  }
}

TEST(DeviceLineFlood, NothingIsReadAheadOfTheLine) {
  host::VirtualClock clock;
  FakeLineControl device(clock);
  device.floods = true;
  device::DeviceLine line(device, kDeviceName, kFound9600, nullptr);
  line.settings_changed(96, 0x03, 0);  // 1200 baud 8N1
  const Nanos spacing = line::character_time(line::LineFrame{96, 0x03});
  uint64_t delivered = 0;
  for (Nanos now = 0; now < 100 * spacing; now += spacing / 3) {
    sim::ReceivedCharacter c;
    while (line.receive(now, c)) ++delivered;
    // The byte on its way is the only one taken and not yet delivered.
    EXPECT_LE(device.reads, delivered + 1);
    EXPECT_NE(line.next_arrival(), kNever);
  }
  EXPECT_GE(delivered, 99u);
  EXPECT_LE(delivered, 101u);
}

TEST(DeviceLineFlood, TheTraceCountsWhatItDoesNotCopy) {
  host::VirtualClock clock;
  FakeLineControl device(clock);
  device.floods = true;
  std::string log;
  host::TraceLog trace(clock, [&](const std::string& line) { log += line; });
  device::DeviceLine line(device, kDeviceName, kFound9600, &trace);
  const Nanos spacing = line::character_time(line::LineFrame{kFound9600.divisor, kFound9600.lcr});
  sim::ReceivedCharacter c;
  for (int i = 0; i <= 100; ++i) {
    clock.set(i * spacing);
    while (line.receive(clock.now(), c)) {
    }
  }
  line.control_changed(0x00, clock.now());  // DTR and RTS low: another line event
  line.finish_trace();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(": received "), 16u);
  EXPECT_NE(
      log.find("/dev/ttyFAKE: ... " + std::to_string(device.reads - 16) + " more bytes received\n"),
      std::string::npos)
      << log;
  EXPECT_LT(log.find("more bytes received"), log.find("DTR low")) << "in the order they came";
}

}  // namespace
}  // namespace zed::test
