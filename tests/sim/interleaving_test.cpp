// The driver against every interleaving that matters: on the simulated PC, a received byte
// (data, XOFF or XON), the transmitter finishing its character, a DCD change or a CTS glitch
// is delivered at each point between two of the main line's accesses (port reads and writes,
// CLI and STI), one at a time and in every pair, while the driver opens the port, sends a
// byte, takes bytes across the XON threshold while bytes still come in, and closes the port.
// After each schedule: every byte the handler read is in the ring once and in order, head,
// tail and count agree, the flow-control flags say what the line saw, every byte written to
// the THR reached the line, and after the close the registers are as found.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/host/machine.h"
#include "platform/line/line_frame.h"
#include "platform/sim/board.h"
#include "platform/sim/uart8250.h"
#include "platform/sim/uart_line.h"
#include "serial/port.h"

namespace {

using zed::host::Nanos;
namespace sim = zed::sim;

constexpr uint16_t kBase = 0x2F8;
constexpr int kIrq = 3;
constexpr uint16_t kRbr = kBase + 0;
constexpr uint8_t kXon = 17, kXoff = 19;
constexpr int16_t kBothHandshakes = 3;   // XON/XOFF and CTS
constexpr Nanos kPeerAnswers = 2000000;  // the peer's XON comes 2 ms after its XOFF
constexpr Nanos kGiveUp = zed::host::kSecond;

enum Kind : uint8_t { kData, kPeerXoff, kPeerXon, kTransmitted, kDcdFlip, kCtsGlitch, kKinds };
const char* const kKindNames[] = {"data", "XOFF", "XON", "THRE", "DCD", "CTS"};

// The far side: bytes arrive when the schedule says, the status pins move when it says.
class ScheduledLine final : public sim::UartLine {
 public:
  // A byte that finishes arriving at `at`, or one character time after the byte before it,
  // whichever is later: a line never brings two at once.
  void arrive(uint8_t byte, Nanos at) {
    if (at < last_at_ + kCharacter) at = last_at_ + kCharacter;
    last_at_ = at;
    arrivals_.push_back(Arrival{byte, at});
    notify_watcher();
  }
  void set_status(uint8_t bits, bool up) {
    status_ = up ? (status_ | bits) : (status_ & ~bits);
    notify_watcher();
  }
  const std::string& sent() const { return sent_; }

  uint8_t status_inputs(Nanos) override { return status_; }
  void character_sent(uint8_t byte, uint16_t, uint8_t, Nanos) override {
    sent_.push_back(static_cast<char>(byte));
  }
  bool receive(Nanos now, sim::ReceivedCharacter& out) override {
    if (arrivals_.empty() || arrivals_.front().at > now) return false;
    out = sim::ReceivedCharacter{arrivals_.front().byte, false};
    arrivals_.pop_front();
    return true;
  }
  Nanos next_arrival() const override {
    return arrivals_.empty() ? zed::host::kNever : arrivals_.front().at;
  }

 private:
  struct Arrival {
    uint8_t byte;
    Nanos at;
  };
  static inline const Nanos kCharacter = zed::line::character_time(zed::line::kFrame1200_8N1);
  std::deque<Arrival> arrivals_;
  Nanos last_at_ = 0;
  uint8_t status_ = sim::line_input::kCts | sim::line_input::kDsr | sim::line_input::kDcd;
  std::string sent_;
};

struct Placement {
  int point;  // before the main line's access number `point` (from 0) of the phase
  Kind kind;
};

// Stands before the board: counts the main line's accesses and delivers the schedule's
// events just before the ones it names.
class Scheduler final : public zed::host::Machine {
 public:
  Scheduler(sim::Board& board, sim::Uart8250& uart, ScheduledLine& line,
            zed::host::VirtualClock& clock)
      : board_(board), uart_(uart), line_(line), clock_(clock) {}

  void escape_to(std::jmp_buf* escape) { escape_ = escape; }
  void start(std::vector<Placement> placements) {
    placements_ = std::move(placements);
    point_ = 0;
    counting_ = true;
  }
  void stop() { counting_ = false; }
  int points() const { return point_; }
  // The data bytes the handler read from the RBR, XON and XOFF included.
  const std::string& handler_read() const { return handler_read_; }
  uint8_t next_data() { return static_cast<uint8_t>('a' + (data_sent_++ % 26)); }

  uint8_t in(uint16_t port) override {
    main_line_point();
    uint8_t value = board_.in(port);
    if (board_.in_handler() && port == kRbr) handler_read_.push_back(static_cast<char>(value));
    return value;
  }
  void out(uint16_t port, uint8_t value) override {
    main_line_point();
    board_.out(port, value);
  }
  zed::FarAddress get_vector(uint8_t n) override { return board_.get_vector(n); }
  void set_vector(uint8_t n, zed::FarAddress h) override { board_.set_vector(n, h); }
  void interrupts_off() override {
    main_line_point();
    board_.interrupts_off();
  }
  void interrupts_on() override {
    main_line_point();
    board_.interrupts_on();
  }
  Nanos next_event() const override { return board_.next_event(); }
  void service() override { board_.service(); }

 private:
  void main_line_point() {
    if (board_.in_handler()) return;
    if (clock_.now() > kGiveUp && escape_) {
      ADD_FAILURE() << "the main line waits for ever";
      // Out of the driver's wait as terminate leaves a run: no frame in between has anything
      // to undo.
      std::longjmp(*escape_, 1);
    }
    if (cts_glitch_) {
      cts_glitch_ = false;
      line_.set_status(sim::line_input::kCts, true);
    }
    if (!counting_) return;
    for (const Placement& p : placements_) {
      if (p.point == point_) deliver(p.kind);
    }
    ++point_;
  }
  void deliver(Kind kind) {
    const Nanos now = clock_.now();
    switch (kind) {
      case kData:
        line_.arrive(next_data(), now);
        break;
      case kPeerXoff:
        line_.arrive(kXoff, now);
        line_.arrive(kXon, now + kPeerAnswers);
        break;
      case kPeerXon:
        line_.arrive(kXon, now);
        break;
      case kTransmitted:
        // The character in the shift register is done now: THRE and TEMT move at this point.
        if (uart_.transmitter_busy()) clock_.idle_until(uart_.next_event(), nullptr, 0);
        break;
      case kDcdFlip:
        line_.set_status(sim::line_input::kDcd,
                         !(line_.status_inputs(now) & sim::line_input::kDcd));
        break;
      case kCtsGlitch:
        line_.set_status(sim::line_input::kCts, false);
        cts_glitch_ = true;  // back up before the next access
        break;
      default:
        break;
    }
  }

  sim::Board& board_;
  sim::Uart8250& uart_;
  ScheduledLine& line_;
  zed::host::VirtualClock& clock_;
  std::vector<Placement> placements_;
  int point_ = 0;
  bool counting_ = false;
  bool cts_glitch_ = false;
  std::jmp_buf* escape_ = nullptr;
  std::string handler_read_;
  int data_sent_ = 0;
};

// The bytes the XOFF/XON phase finds already taken.
constexpr size_t kTakenBefore = 512;

enum Phase : uint8_t { kSetUp, kSend, kXonThreshold, kClose, kPhases };
const char* const kPhaseNames[] = {"set-up", "send", "XOFF/XON", "close"};

// One schedule of one phase on a fresh machine.
class Schedule {
 public:
  Schedule()
      : board_(clock_),
        uart_(clock_, kBase, kIrq, line_, sim::Uart8250::Setup{0x03, 12, 0x00, 0x00}),
        scheduler_(board_, uart_, line_, clock_) {
    board_.plug(uart_);
    board_.skip_idle_polls(true);
    zed::port_state_reset();
    // As the utility runs it: no wait gives up for a carrier lost, so every byte goes out.
    zed::set_carrier_watch(0);
    zed::host::install_machine(&scheduler_);
    found_ = Registers::of(board_, uart_);
  }
  ~Schedule() {
    zed::port_close();
    zed::host::install_machine(nullptr);
  }

  // Runs the phase with its events; returns the number of main-line points it has.
  int play(Phase phase, const std::vector<Placement>& placements) {
    prepare(phase);
    scheduler_.start(placements);
    std::jmp_buf escape;
    scheduler_.escape_to(&escape);
    if (setjmp(escape) != 0) {
      scheduler_.escape_to(nullptr);
      scheduler_.stop();
      return -1;
    }
    act(phase);
    scheduler_.escape_to(nullptr);
    scheduler_.stop();
    const int points = scheduler_.points();
    // Let what is on its way arrive and what was written leave.
    board_.run_until(clock_.now() + 50 * kPeerAnswers);
    return points;
  }

  void check(Phase phase, const std::string& name) {
    const zed::PortState& s = zed::port_state;
    SCOPED_TRACE(name);
    // The handler's data, flow bytes left out, is the ring's content from the first byte on.
    std::string data = prefilled_;
    bool paused = false;
    for (char c : scheduler_.handler_read()) {
      if (c == static_cast<char>(kXoff)) {
        paused = true;
      } else if (c == static_cast<char>(kXon)) {
        paused = false;
      } else {
        data.push_back(c);
      }
    }
    ASSERT_LE(s.rx_head, zed::kRxBufferSize);
    ASSERT_LE(s.rx_tail, zed::kRxBufferSize);
    std::string ring;
    for (uint16_t i = 0; i < s.rx_head; ++i) ring.push_back(static_cast<char>(s.rx_buffer[i]));
    EXPECT_EQ(ring, data.substr(0, ring.size())) << "a byte lost or stored twice";
    EXPECT_EQ(data.size(), ring.size()) << "a byte lost or stored twice";
    // rx_byte gives the unread bytes in order, from where the main line had got to.
    if (!taken_.empty()) {
      ASSERT_GE(data.size(), kTakenBefore + taken_.size());
      EXPECT_EQ(taken_, data.substr(kTakenBefore, taken_.size())) << "rx_byte gave a wrong byte";
    }
    const int unread =
        s.rx_head >= s.rx_tail ? s.rx_head - s.rx_tail : s.rx_head + zed::kRxBufferSize - s.rx_tail;
    EXPECT_EQ(s.rx_count, unread) << "rx_count is not the number of unread bytes";
    EXPECT_EQ(s.tx_paused != 0, paused) << "tx_paused does not follow the last XOFF or XON";
    // Every THR write reached the line, in order: none overwrote another.
    EXPECT_EQ(line_.sent(), thr_written_) << "a byte written to the THR never left";
    if (s.xoff_sent) {
      EXPECT_EQ(line_.sent().rfind(static_cast<char>(kXoff)) != std::string::npos, true);
    }
    if (phase == kClose) {
      const Registers now = Registers::of(board_, uart_);
      EXPECT_TRUE(now.vector == found_.vector) << "the vector not restored";
      EXPECT_EQ(now.imr, found_.imr);
      EXPECT_EQ(now.ier, found_.ier);
      EXPECT_EQ(now.lcr, found_.lcr);
      EXPECT_EQ(now.divisor, found_.divisor);
      EXPECT_EQ(now.mcr, found_.mcr);
    }
  }

 private:
  struct Registers {
    zed::FarAddress vector;
    uint8_t imr, ier, lcr, mcr;
    uint16_t divisor;
    static Registers of(sim::Board& board, const sim::Uart8250& uart) {
      const sim::UartRegisters& r = uart.registers();
      return Registers{
          board.get_vector(8 + kIrq), board.pic().imr(), r.ier, r.lcr, r.mcr, r.divisor};
    }
  };

  void open() { zed::port_open(2, 0, 8, 0, 1200, kBothHandshakes); }
  void send(uint8_t byte) {
    zed::tx_byte(byte);
    thr_written_.push_back(static_cast<char>(byte));
  }

  void prepare(Phase phase) {
    if (phase == kSetUp) return;
    open();
    if (phase == kXonThreshold) {
      // As the handler and the main line would leave it: 769 stored, so the handler sent XOFF,
      // and 512 taken, so one more take reaches the count at which XON goes out.
      zed::PortState& st = zed::port_state;
      for (int i = 0; i < 769; ++i) {
        prefilled_.push_back(static_cast<char>('A' + i % 26));
        st.rx_buffer[i] = static_cast<uint8_t>(prefilled_.back());
      }
      st.rx_head = 769;
      st.rx_tail = kTakenBefore;
      st.rx_count = 257;
      st.xoff_sent = 1;
    }
  }
  void take() {
    const bool xon = zed::port_state.xoff_sent && zed::port_state.rx_count <= 256;
    taken_.push_back(static_cast<char>(zed::rx_byte()));
    if (xon) thr_written_.push_back(static_cast<char>(kXon));
  }
  void act(Phase phase) {
    switch (phase) {
      case kSetUp:
        open();
        break;
      case kSend:
        send('A');
        break;
      case kXonThreshold:
        take();
        take();  // this one brings the count below 256 and sends XON
        send('B');
        break;
      case kClose:
        send('C');
        zed::port_close();
        break;
      default:
        break;
    }
  }

  zed::host::VirtualClock clock_;
  ScheduledLine line_;
  sim::Board board_;
  sim::Uart8250 uart_;
  Scheduler scheduler_;
  Registers found_{};
  std::string thr_written_;
  std::string prefilled_;
  std::string taken_;  // what rx_byte gave, in order
};

std::string describe(Phase phase, const std::vector<Placement>& placements) {
  std::string text = kPhaseNames[phase];
  for (const Placement& p : placements) {
    text += std::string(", ") + kKindNames[p.kind] + " before access " + std::to_string(p.point);
  }
  return text;
}

TEST(Interleavings, EverySingleAndEveryPairOfEventsInEachPhase) {
  long schedules = 0;
  for (int phase = 0; phase < kPhases; ++phase) {
    const Phase ph = static_cast<Phase>(phase);
    int points;
    {
      Schedule quiet;
      points = quiet.play(ph, {});
      ASSERT_GT(points, 0) << kPhaseNames[ph];
      std::printf("interleavings: %s, %d points\n", kPhaseNames[ph], points);
      quiet.check(ph, describe(ph, {}));
    }
    for (int i = 0; i < points; ++i) {
      for (int a = 0; a < kKinds; ++a) {
        std::vector<Placement> one{{i, static_cast<Kind>(a)}};
        Schedule run;
        EXPECT_GE(run.play(ph, one), 0) << describe(ph, one);
        run.check(ph, describe(ph, one));
        ++schedules;
        for (int j = i; j < points; ++j) {
          for (int b = 0; b < kKinds; ++b) {
            std::vector<Placement> two{{i, static_cast<Kind>(a)}, {j, static_cast<Kind>(b)}};
            Schedule run2;
            EXPECT_GE(run2.play(ph, two), 0) << describe(ph, two);
            run2.check(ph, describe(ph, two));
            ++schedules;
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
  std::printf("interleavings: %ld schedules checked\n", schedules);
  RecordProperty("schedules", std::to_string(schedules));
}

}  // namespace
