// The whole program on the device home, over the scripted line double of the device tests: a
// command tail and a scenario (scenario.h) whose events change DCD and CTS, bring bytes in,
// and start faults (an I/O error on writing, a hang-up, writes refused for good, a speed the
// device refuses, an output queue that never empties). The carrier and "sent." rules of the
// simulated PC hold here too; a run whose device failed ends with status 1, no "sent." and the
// modem lines back as found; a run that did not fail leaves the 8259, the vectors and the UART
// as found (MCR low after a command).
#include <stddef.h>
#include <stdint.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>

#include "checks.h"
#include "device_line_double.h"
#include "platform/host/ascii.h"
#include "platform/host/clock.h"
#include "platform/host/keyboard.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/program/device_home.h"
#include "scenario.h"
#include "scenario_card.h"
#include "watch.h"

namespace {

using namespace zed;
using namespace zed::fuzz;
using test::FakeLineControl;
namespace modem_line = device::modem_line;

// The events on the double at their times.
class DeviceScript final : public ScenarioCard {
 public:
  DeviceScript(const std::vector<ScenarioEvent>& events, FakeLineControl& device)
      : ScenarioCard(events), device_(device) {}

 private:
  void play(const ScenarioEvent& e) override {
    switch (e.kind) {
      case ScenarioEvent::kCarrierUp:
        device_.lines |= modem_line::kDcd;
        break;
      case ScenarioEvent::kCarrierDown:
        device_.lines &= ~modem_line::kDcd;
        break;
      case ScenarioEvent::kByte:
      case ScenarioEvent::kNoise:
        device_.incoming.push_back(e.arg);
        break;
      case ScenarioEvent::kXoff:
        device_.incoming.push_back(host::ascii::kXoff);
        break;
      case ScenarioEvent::kXon:
        device_.incoming.push_back(host::ascii::kXon);
        break;
      case ScenarioEvent::kCtsFlip:
        device_.lines ^= modem_line::kCts;
        break;
      case ScenarioEvent::kFlood:
        for (int i = 0; i < 16 * e.arg; ++i) device_.incoming.push_back(static_cast<uint8_t>(i));
        break;
      case ScenarioEvent::kFault:
        fault(e);
        break;
      default:
        break;
    }
  }
  void fault(const ScenarioEvent& e) {
    switch (e.arg % 6) {
      case 0:
        device_.write_error = EIO;
        break;
      case 1:
        device_.read_fails_at = e.at;
        device_.read_error = EPIPE;
        break;
      case 2:
        device_.read_fails_at = e.at;
        device_.read_error = EIO;
        break;
      case 3:
        device_.write_error = EAGAIN;  // refused, and never taken again
        break;
      case 4:
        device_.output_stalls = true;
        break;
      default:
        device_.frame_error = EINVAL;
        break;
    }
  }

  FakeLineControl& device_;
};

struct Found {
  device::FoundRegisters registers;
  bool modem_lines;
};

Found found_for(uint8_t profile) {
  switch (profile) {
    case 0:
      return {{12, 0x03, 0x03}, true};  // 9600 8N1, DTR and RTS up
    case 1:
      return {{96, 0x03, 0x00}, true};  // 1200 8N1, both down
    case 2:
      return {{12, 0x03, 0x03}, false};  // a pseudo-terminal: no modem-control lines
    default:
      return {{0, 0x1B, 0x01}, true};  // a rate with no divisor, 8E1, DTR only
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scenario scenario = read_scenario(data, size);
  if (scenario.tail.size() > 0xFFFF) return -1;
  const Road road = road_of(scenario.tail);
  if (refused(road, scenario.tail, nullptr, nullptr, 0)) return 0;
  const Found found = found_for(scenario.profile);

  host::VirtualClock clock;
  FakeLineControl device(clock);
  if (!found.modem_lines) device.modem_lines_error = ENOTTY;
  device.lines = modem_line::kCts | modem_line::kDsr | (scenario.carrier ? modem_line::kDcd : 0);
  if (found.registers.mcr & 0x01) device.lines |= modem_line::kDtr;
  if (found.registers.mcr & 0x02) device.lines |= modem_line::kRts;
  const int lines_found = device.lines & (modem_line::kDtr | modem_line::kRts);

  program::DeviceHome home(device, test::kDeviceName, found.registers, scenario.tail, clock,
                           nullptr);
  home.board().skip_idle_polls(true);
  DeviceScript script(scenario.events, device);
  home.board().plug(script);
  std::array<FarAddress, sim::Board::kVectors> vectors;
  for (int n = 0; n < sim::Board::kVectors; ++n)
    vectors[n] = home.board().get_vector(static_cast<uint8_t>(n));
  const uint8_t imr = home.board().pic().imr();
  const sim::UartRegisters uart_before =
      home.uart() ? home.uart()->registers() : sim::UartRegisters{};

  host::ScriptedKeyboard keys(clock);
  press_keys(scenario.events, keys);
  host::NullRenderer output;
  host::HostConsole console(clock, keys, output);
  static std::vector<Seen> seen;
  Watch watch(home.machine(), home.board(), clock, seen);
  host::install_machine(&watch);
  const int status = host::run_program(console, scenario.tail);
  host::install_machine(nullptr);
  home.after_run();

  const host::Screen& screen = console.screen();
  const bool says_sent = screen_shows(screen, sent_message(road));
  const bool says_carrier = screen_shows(screen, kCarrierMessage);
  check_ring();

  if (status != 0 && status != program::kDeviceFailureExit) fail("an undocumented exit status");
  // 1: the device failed, or the wait watch ended a wait that nothing would end.
  const bool stopped = !console.stopped_wait().empty();
  if ((status == program::kDeviceFailureExit) != (home.failed() || stopped))
    fail("exit status 1 without a device failure or an ended wait, or one without it");
  if (stopped && says_sent) fail("\"sent.\" after a wait was ended");
  if (!road.to_port) {
    if (!watch.seen().empty() || !device.events.empty()) fail("a help road touched the device");
    return 0;
  }
  if (stopped && !home.failed()) return 0;  // the port is left as the wait found it
  if (home.failed()) {
    if (says_sent) fail("\"sent.\" after the device failed");
    if (found.modem_lines && (device.lines & (modem_line::kDtr | modem_line::kRts)) != lines_found)
      fail("DTR and RTS not back as found after a failure");
    return 0;
  }

  const long test = carrier_test(watch.seen(), road.base);
  if (test < 0) fail("no carrier test before the port was closed");
  const bool carrier = watch.seen()[test].value & kDcd;
  if (carrier) {
    if (!says_carrier || says_sent) fail("DCD up at the test, but not the carrier message");
    if (!device.written.empty()) fail("a byte reached the device after DCD was found up");
  } else {
    if (says_carrier) fail("DCD low at the test, but the carrier message");
    if (device.written != hook_command(road)) {
      if (says_sent) fail("\"sent.\" although the command did not reach the device whole");
      fail("DCD low at the test, but the command did not reach the device whole");
    }
    if (!says_sent) fail("the command went out but the screen does not say so");
  }
  if (home.board().pic().isr() != 0) fail("an interrupt left in service");
  if (home.board().pic().imr() != imr) fail("the 8259 mask not as found");
  for (int n = 0; n < sim::Board::kVectors; ++n) {
    if (!(home.board().get_vector(static_cast<uint8_t>(n)) == vectors[n]))
      fail("an interrupt vector not as found");
  }
  if (home.uart()) {
    const sim::UartRegisters& a = home.uart()->registers();
    if (a.ier != uart_before.ier || a.lcr != uart_before.lcr || a.divisor != uart_before.divisor)
      fail("the UART's IER, LCR or divisor not as found");
    if (a.mcr != (carrier ? uart_before.mcr : 0)) fail("the UART's MCR not as the run leaves it");
  }
  return 0;
}
