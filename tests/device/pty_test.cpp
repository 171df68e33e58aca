// The whole program on a pseudo-terminal, the way a software modem offers itself: a peer on the
// master side plays the modem, and the program drives the slave as its device. The bytes arrive
// at 1200 baud 8N1, the modem's reply reaches the driver's ring, and afterwards the device's
// settings are back as they were found.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/posix/locale_charset.h"
#include "platform/host/posix/way_out.h"
#include "platform/host/renderer.h"
#include "platform/host/session.h"
#include "platform/host/trace.h"
#include "platform/line/line_account.h"
#include "platform/line/line_diagram.h"
#include "platform/line/line_vcd.h"
#include "platform/posix/tty_device.h"
#include "platform/posix/tty_home.h"
#include "platform/posix/tty_lock.h"
#include "platform/program/device_home.h"
#include "platform/program/one_run.h"
#include "platform/program/options.h"
#include "pty_skip.h"
#include "screen_text.h"
#include "serial/port.h"
#include "sigrok.h"

namespace zed::test {
namespace {

using host::kSecond;
using host::Nanos;

constexpr Nanos kReplyTime = 1000000;

// The modem on the master side: it reads what the program sent, noting the device's frame as
// each byte arrives, and answers `reply` ("OK" unless told otherwise) to a command: whole, or
// a byte each time the program waits.
class ModemPeer {
 public:
  ModemPeer(int& master, std::string lock_path) : master_(master), lock_path_(lock_path) {}

  void poll() {
    if (hang_up && master_ >= 0) {
      close(master_);
      master_ = -1;
    }
    if (master_ >= 0 && flood) {
      // Never stops: a little more each time the program looks.
      const std::string more(64, 'x');
      ssize_t ignored = write(master_, more.data(), more.size());
      (void)ignored;
    }
    answer(byte_by_byte ? 1 : pending_.size());
    uint8_t byte;
    while (master_ >= 0 && read(master_, &byte, 1) == 1) {
      termios now{};
      tcgetattr(master_, &now);
      received.push_back(static_cast<char>(byte));
      frames.push_back(device::frame_text(posix::frame_of(now)));
      locked_while_sending = locked_while_sending && access(lock_path_.c_str(), F_OK) == 0;
      if (byte == '\n') pending_ += reply;
    }
    if (!byte_by_byte) answer(pending_.size());
  }

  bool busy() const { return master_ >= 0 && (flood || !pending_.empty()); }

  std::string reply = "OK\r\n";
  bool byte_by_byte = false;
  bool flood = false;
  bool hang_up = false;  // goes away the first time the program waits
  std::string received;
  std::vector<std::string> frames;
  bool locked_while_sending = true;

 private:
  void answer(size_t n) {
    if (master_ < 0 || pending_.empty()) return;
    ssize_t written = write(master_, pending_.data(), n);
    if (written > 0) pending_.erase(0, static_cast<size_t>(written));
  }

  int& master_;
  std::string lock_path_;
  std::string pending_;
};

// Virtual time that lets the peer act whenever the program waits. Like a real clock it stops
// idling when a descriptor has something to read: the peer's reply, a millisecond on.
class PeerClock final : public host::Clock {
 public:
  Nanos now() const override { return now_; }
  void spend(Nanos duration) override { now_ += duration; }
  void idle_until(Nanos until, const int* fds, int fd_count) override {
    if (peer) peer->poll();
    // A peer with more to say gets its next turn a reply time on (a flood's, ten).
    if (peer && peer->busy()) {
      const Nanos step = peer->flood ? 10 * kReplyTime : kReplyTime;
      now_ = until != host::kNever && until < now_ + step ? until : now_ + step;
      return;
    }
    for (int i = 0; i < fd_count; ++i) {
      pollfd p{fds[i], POLLIN, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
        now_ += kReplyTime;
        return;
      }
    }
    if (until != host::kNever && until > now_) now_ = until;
  }
  ModemPeer* peer = nullptr;

 private:
  Nanos now_ = 0;
};

class PtyRun : public ::testing::Test {
 protected:
  void SetUp() override { ZED_SKIP_WITHOUT_PTYS(); }
  PtyRun() : keys_(clock_), console_(clock_, keys_, output_) {
    char name[128];
    openpty(&master_, &slave_, name, nullptr, nullptr);
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    char templ[] = "/tmp/zed-locks-XXXXXX";
    locks_ = mkdtemp(templ);
    // As another program left it: 9600 baud 7E1, line editing on, HUPCL set.
    termios t{};
    tcgetattr(slave_, &t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARODD)) | CS7 | PARENB | HUPCL;
    tcsetattr(slave_, TCSANOW, &t);
    tcgetattr(slave_, &found_);
  }
  ~PtyRun() override {
    if (master_ >= 0) close(master_);
    close(slave_);
    std::system(("rm -rf " + locks_).c_str());
  }

  std::string lock_path() const { return locks_ + "/" + posix::lock_file_name(path_); }

  int run(const std::string& tail, ModemPeer& peer, host::TraceLog* trace = nullptr) {
    std::string error;
    auto home = posix::open_tty_home(path_, tail, clock_, trace, error, locks_);
    EXPECT_NE(home, nullptr) << error;
    if (!home) return -1;
    clock_.peer = &peer;
    host::install_machine(&home->machine());
    int code = host::run_program(console_, tail);
    host::install_machine(nullptr);
    home->after_run();
    clock_.peer = nullptr;
    peer.poll();
    return code;
  }

  struct Checked {
    int status;
    std::string account;
  };
  // The zed program's steps with --check and these options, standard error captured.
  Checked run_checked(const std::string& tail, ModemPeer& peer, program::HostOptions options = {}) {
    options.check = true;
    options.device = path_;
    options.command_tail = tail;
    std::string error;
    auto home = posix::open_tty_home(path_, tail, clock_, nullptr, error, locks_);
    EXPECT_NE(home, nullptr) << error;
    if (!home) return Checked{-1, ""};
    clock_.peer = &peer;
    const int code = program::run_on(options, home.get(), console_);
    clock_.peer = nullptr;
    // The device goes back to line editing: what came after the run would be echoed, so what
    // the program sent is read now, before it is put back.
    peer.flood = false;
    peer.poll();
    char* text = nullptr;
    size_t size = 0;
    std::FILE* err = open_memstream(&text, &size);
    const int status = program::finish_run(options, home.get(), code, err, "zed",
                                           zed::host::posix::locale_charset());
    std::fclose(err);
    Checked checked{status, std::string(text, size)};
    free(text);
    return checked;
  }

  bool screen_shows(const std::string& text) const {
    return zed::testing_screen::shows(console_.screen(), text);
  }

  PeerClock clock_;
  host::ScriptedKeyboard keys_;
  host::NullRenderer output_;
  host::HostConsole console_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string locks_;
  termios found_{};
};

TEST_F(PtyRun, BothCommandsArriveAt1200_8N1AndTheDeviceIsPutBack) {
  const struct {
    const char* tail;
    const char* bytes;
    const char* message;
  } cases[] = {
      {"COM2", "ATH1\r\n", "                         Offhook command sent."},
      {"com2 x", "ATH0\r\n", "                         Onhook command sent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    ModemPeer peer(master_, lock_path());
    EXPECT_EQ(run(c.tail, peer), 0);
    EXPECT_EQ(peer.received, c.bytes);
    EXPECT_EQ(peer.frames, std::vector<std::string>(6, "1200 baud 8N1"));
    EXPECT_TRUE(peer.locked_while_sending);
    EXPECT_TRUE(screen_shows(c.message));
    // The modem's answer came in through the device, the UART and the receive interrupt.
    EXPECT_EQ(port_state.rx_count, 4);
    EXPECT_EQ(port_state.rx_buffer[0], 'O');

    // Back as found, except that HUPCL stays clear so that no close ever drops DTR.
    termios after{};
    tcgetattr(slave_, &after);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found_));
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&found_));
    EXPECT_EQ(after.c_cflag, found_.c_cflag & ~static_cast<tcflag_t>(HUPCL));
    EXPECT_EQ(after.c_iflag, found_.c_iflag);
    EXPECT_EQ(after.c_oflag, found_.c_oflag);
    EXPECT_EQ(after.c_lflag, found_.c_lflag);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(after.c_cc), NCCS),
              std::string(reinterpret_cast<char*>(found_.c_cc), NCCS));
    EXPECT_EQ(access(lock_path().c_str(), F_OK), -1);
    found_ = after;
  }
}

struct AnswerCase {
  const char* what;
  std::string reply;
  bool byte_by_byte;
  int status;
  const char* verdict;
  const char* replied;  // the account's line of what came back; "" for none
};

TEST_F(PtyRun, CheckTellsWhatTheFarSideAnswered) {
  const AnswerCase cases[] = {
      {"OK", "OK\r\n", false, 0, "  answered OK\n", "replied \"OK<CR><LF>\""},
      {"ERROR", "\r\nERROR\r\n", false, 4, "  answered ERROR\n",
       "replied \"<CR><LF>ERROR<CR><LF>\""},
      {"nothing", "", false, 4, "  no answer\n", ""},
      {"echo, noise and OK a byte at a time", std::string("ATH1\r\0\xfe\r\nOK\r\n", 13), true, 0,
       "  answered OK\n", "replied \"ATH1<CR><00><FE><CR><LF>OK<CR><LF>\""},
      {"numeric", "ATH1\r0\r", true, 0, "  answered OK\n", ""},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ModemPeer peer(master_, lock_path());
    peer.reply = c.reply;
    peer.byte_by_byte = c.byte_by_byte;
    const Checked run = run_checked("COM2", peer);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(peer.received, "ATH1\r\n");
    EXPECT_EQ(run.account.rfind("The modem on " + path_ + ", 1200 baud 8N1:\n", 0), 0u)
        << run.account;
    EXPECT_NE(run.account.find("s  received \"ATH1<CR><LF>\"\n"), std::string::npos) << run.account;
    EXPECT_NE(run.account.find(c.verdict), std::string::npos) << run.account;
    if (*c.replied) {
      EXPECT_NE(run.account.find(c.replied), std::string::npos) << run.account;
    } else if (c.reply.empty()) {
      EXPECT_EQ(run.account.find("replied"), std::string::npos) << run.account;
    }
    EXPECT_NE(run.account.find("  At the end: DTR low, RTS low (noted only: no modem-control "
                               "lines)\n"),
              std::string::npos)
        << run.account;
    EXPECT_NE(run.account.find("(&D2) is back on hook now;\n        --keep-dtr keeps it off hook."),
              std::string::npos)
        << run.account;
    // The account's lines, before the diagram, fit 80 columns.
    const std::string account = run.account.substr(0, run.account.find("The line, in seconds"));
    for (size_t start = 0, end; (end = account.find('\n', start)) != std::string::npos;
         start = end + 1)
      EXPECT_LE(end - start, line::kAccountWidth) << account.substr(start, end - start);
  }
}

TEST_F(PtyRun, TheOnHookRoadEndsWithoutTheNoteOnD2) {
  ModemPeer peer(master_, lock_path());
  const Checked run = run_checked("X COM2", peer);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(peer.received, "ATH0\r\n");
  EXPECT_NE(run.account.find("s  received \"ATH0<CR><LF>\""), std::string::npos) << run.account;
  EXPECT_EQ(run.account.find("&D2"), std::string::npos) << run.account;
}

// A late answer of an earlier run, left unread in the device, is no part of this run: counted
// and dropped at the open, never shown as a reply at 0.000 s nor read as the answer.
TEST_F(PtyRun, WhatWaitedInTheDeviceBeforeTheRunIsCountedAndDropped) {
  // Without echo, so that nothing of it comes back to the modem's side; a whole line, so that
  // the slave's poll says when the pty has passed it on (it does so a moment after the write).
  termios quiet{};
  tcgetattr(slave_, &quiet);
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(slave_, TCSANOW, &quiet);
  ASSERT_EQ(write(master_, "LATE\n", 5), 5);
  pollfd arrived{slave_, POLLIN, 0};
  ASSERT_EQ(::poll(&arrived, 1, -1), 1);
  ModemPeer peer(master_, lock_path());
  peer.reply = "";
  const Checked run = run_checked("COM2", peer);
  EXPECT_EQ(run.status, 4) << "no answer: the old bytes are not one";
  EXPECT_EQ(run.account.rfind("The modem on " + path_ +
                                  ", 1200 baud 8N1:\n"
                                  "  5 bytes waiting before the run, discarded at the open\n"
                                  "     0.000 s  DTR high, RTS high\n",
                              0),
            0u)
      << run.account;
  EXPECT_EQ(run.account.find("LATE"), std::string::npos) << run.account;
  EXPECT_NE(run.account.find("  no answer\n"), std::string::npos) << run.account;

  // Nothing waiting: no such line.
  ModemPeer again(master_, lock_path());
  const Checked clean = run_checked("COM2", again);
  EXPECT_EQ(clean.account.find("discarded"), std::string::npos) << clean.account;
}

TEST_F(PtyRun, QuietLeavesStandardErrorEmptyAndKeepDtrDropsTheNote) {
  ModemPeer peer(master_, lock_path());
  program::HostOptions quiet;
  quiet.quiet = true;
  const Checked run = run_checked("COM2", peer, quiet);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.account, "");

  ModemPeer again(master_, lock_path());
  program::HostOptions keep;
  keep.keep_dtr = true;
  const Checked kept = run_checked("COM2", again, keep);
  EXPECT_EQ(kept.status, 0);
  EXPECT_EQ(kept.account.find("&D2"), std::string::npos) << kept.account;
  EXPECT_NE(kept.account.find("At the end: DTR high, RTS low"), std::string::npos) << kept.account;
}

TEST_F(PtyRun, AFloodNeitherStretchesTheRunNorTheAccount) {
  ModemPeer peer(master_, lock_path());
  peer.flood = true;
  const Checked run = run_checked("COM2", peer);
  EXPECT_LT(clock_.now(), 3 * host::ticks_to_nanos(18) + kSecond / 10);
  EXPECT_EQ(peer.received, "ATH1\r\n");
  size_t lines = 0;
  for (char ch : run.account) lines += ch == '\n';
  EXPECT_LE(lines, line::kAccountLines + 5) << run.account;
  EXPECT_LT(run.account.size(), 4000u) << run.account;
  EXPECT_NE(run.account.find("bytes more"), std::string::npos) << run.account;
  EXPECT_NE(run.account.find("s  received \"ATH1<CR><LF>\""), std::string::npos) << run.account;
}

TEST_F(PtyRun, TraceShowsRegistersAndTheLinesThatAreNotThere) {
  std::string log;
  host::TraceLog trace(clock_, [&](const std::string& line) { log += line; });
  ModemPeer peer(master_, lock_path());
  EXPECT_EQ(run("COM2", peer, &trace), 0);
  trace.flush();
  EXPECT_NE(log.find("out 2F8 DLL   60"), std::string::npos);
  EXPECT_NE(log.find(path_ + ": 1200 baud 8N1"), std::string::npos);
  EXPECT_NE(log.find(path_ + ": DTR low (no modem-control lines: noted only)"), std::string::npos);
  EXPECT_NE(log.find(path_ + ": sent 41"), std::string::npos);
  EXPECT_NE(log.find(path_ + ": received 4F"), std::string::npos);
  EXPECT_NE(log.find("in  isr 2F8 RBR   4F"), std::string::npos);
}

TEST_F(PtyRun, PeerGoingAwayEndsTheRunWithStatusOne) {
  ModemPeer peer(master_, lock_path());
  // The far side goes away during the DTR pulse, before any byte is sent.
  peer.hang_up = true;
  testing::internal::CaptureStderr();
  int code = run("COM2", peer);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err.rfind("zed: " + path_ + ": I/O error while ", 0), 0u) << err;
  EXPECT_FALSE(screen_shows("command sent."));
  EXPECT_EQ(access(lock_path().c_str(), F_OK), -1);
}

TEST_F(PtyRun, AnEndingSignalPutsTheDeviceBackAndDropsTheLock) {
  std::string error;
  auto tty = posix::TtyDevice::open(path_, locks_, error);
  ASSERT_NE(tty, nullptr) << error;
  ASSERT_EQ(tty->set_frame(device::Frame{1200, 8, 'N', 1}), 0);
  ASSERT_EQ(access(lock_path().c_str(), F_OK), 0);

  // What the handler of an ending signal runs before the signal ends the program.
  host::posix::way_out_run();
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(cfgetospeed(&after), B9600);
  EXPECT_EQ(after.c_cflag, found_.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(after.c_lflag, found_.c_lflag);
  EXPECT_EQ(access(lock_path().c_str(), F_OK), -1);
}

TEST_F(PtyRun, PicturesOfADeviceRunShowWhatLeftAndWhatArrived) {
  ZED_NEED_SIGROK();
  ModemPeer peer(master_, lock_path());
  std::string error;
  auto home = posix::open_tty_home(path_, "COM2", clock_, nullptr, error, locks_);
  ASSERT_NE(home, nullptr) << error;
  clock_.peer = &peer;
  host::install_machine(&home->machine());
  host::run_program(console_, "COM2");
  host::install_machine(nullptr);
  home->after_run();
  clock_.peer = nullptr;

  // The reply came in one read: its bytes still follow each other on RXD.
  const VcdFile vcd(home->record(), home->line_times());
  const ReadBack back = read_back(vcd.path(), 1200);
  EXPECT_EQ(back.txd, "ATH1\r\n");
  EXPECT_EQ(back.rxd, "OK\r\n");
  const std::vector<std::string> diagram =
      line::line_diagram(home->record(), host::Charset::kAscii);
  std::string text;
  for (const std::string& line : diagram) text += line + "\n";
  EXPECT_NE(text.find("A  T  H  1  CR LF"), std::string::npos) << text;
  EXPECT_NE(text.find("O  K  CR LF"), std::string::npos) << text;
}

}  // namespace
}  // namespace zed::test
