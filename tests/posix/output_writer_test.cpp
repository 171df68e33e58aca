// Output for a person never holds the program up: a terminal whose output is stopped, or a pipe
// nobody reads, takes what it can; the rest waits in order, and a drain gives it one grace on
// the clock before dropping it. The shared descriptor's flags are never changed.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host/clock.h"
#include "platform/posix/output_writer.h"
#include "pty_skip.h"

namespace {

using zed::host::VirtualClock;
using zed::posix::kOutputGrace;
using zed::posix::OutputWriter;

std::string read_all(int fd) {
  std::string got;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

class StoppedTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ZED_SKIP_WITHOUT_PTYS();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    flags_ = fcntl(slave_, F_GETFL);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1, flags_ = 0;
};

TEST_F(StoppedTerminal, WritesNeverWaitAndADrainGivesUpAfterItsGrace) {
  VirtualClock clock;
  OutputWriter writer(slave_, clock);
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  const std::string screen(200000, 'x');
  writer.write(screen.data(), screen.size());  // would block for ever on the descriptor itself
  EXPECT_GT(writer.queued(), 0u);
  EXPECT_EQ(fcntl(slave_, F_GETFL), flags_) << "the shared descriptor keeps its flags";

  writer.drain();
  EXPECT_EQ(clock.now(), kOutputGrace) << "one grace, then the rest is dropped";
  EXPECT_EQ(writer.queued(), 0u);
  writer.write("more", 4);
  writer.drain();
  EXPECT_EQ(clock.now(), kOutputGrace) << "a stalled output gets no second grace";

  // Output resumes: what comes next goes out.
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
  read_all(master_);
  writer.write("end", 3);
  writer.drain();
  EXPECT_EQ(writer.queued(), 0u);
  EXPECT_NE(read_all(master_).find("end"), std::string::npos);
}

TEST_F(StoppedTerminal, WhatWaitsGoesOutInOrderOnceItResumes) {
  VirtualClock clock;
  OutputWriter writer(slave_, clock);
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  writer.write("first ", 6);
  writer.write("second", 6);
  EXPECT_EQ(read_all(master_), "");
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
  writer.drain();
  EXPECT_EQ(read_all(master_), "first second");
  EXPECT_EQ(clock.now(), 0u) << "no grace needed";
}

TEST_F(StoppedTerminal, ASignalHandlersWriteGivesUpInItsTime) {
  VirtualClock clock;
  OutputWriter writer(slave_, clock);
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  const std::string screen(100000, 'y');
  writer.write(screen.data(), screen.size());
  // Returns, although the terminal takes nothing.
  zed::posix::write_within(writer.signal_fd(), writer.signal_fd_blocks(), "\x1b[0m", 4, 10);
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
}

TEST(UnreadPipe, TakesWhatFitsAndDropsTheRestAfterTheGrace) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int flags = fcntl(ends[1], F_GETFL);
  VirtualClock clock;
  {
    OutputWriter writer(ends[1], clock);
    const std::string lots(1 << 18, 'z');  // more than a pipe holds
    writer.write(lots.data(), lots.size());
    writer.drain();
    EXPECT_EQ(clock.now(), kOutputGrace);
  }
  EXPECT_EQ(fcntl(ends[1], F_GETFL), flags);
  EXPECT_GT(read_all(ends[0]).size(), 0u) << "what fitted went in";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
