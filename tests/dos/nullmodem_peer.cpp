/*
 * Plays the far end of an emulated serial cable over a loopback TCP socket. Construction opens the
 * listener and starts a thread that accepts a single connection, splits the incoming stream into
 * data bytes and line states, and records them with their times. The test's thread reads that
 * record as a copy under the mutex, and can push bytes the other way while the connection lasts.
 */
#include "nullmodem_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace zed::dosbox {

namespace {
constexpr uint8_t kEscape = 0xFF;
constexpr uint8_t kCts = 0x01;
constexpr uint8_t kCtsAndDsr = 0x03;
constexpr auto kCtsPeriod = std::chrono::milliseconds(100);
constexpr int kPollMillis = 20;
}  // namespace

NullModemPeer::NullModemPeer(bool modem_echo) : modem_echo_(modem_echo) {
  listen();
}

NullModemPeer::NullModemPeer(CtsToggling) : modem_echo_(false), cts_toggling_(true) {
  listen();
}

void NullModemPeer::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, so a throw above leaves no thread running.
  thread_ = std::thread([this] { serve(); });
}

NullModemPeer::~NullModemPeer() {
  // The thread sees this within about one poll timeout, and is joined before the listener it polls
  // is closed.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<PeerEvent> NullModemPeer::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

void NullModemPeer::record(PeerEvent::Kind kind, uint8_t value) {
  std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(PeerEvent{kind, value, since.count()});
}

// False before DOSBox has connected and after the connection has ended. A 0xFF goes out doubled,
// so that it isn't read as the start of a line state.
bool NullModemPeer::send(uint8_t byte) {
  const int connection = connection_;
  if (connection < 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t bytes[] = {byte, byte};
  return ::write(connection, bytes, byte == kEscape ? 2 : 1) > 0;
}

// With echo on, a carriage return comes back as itself followed by CR LF, OK, CR LF.
void NullModemPeer::answer(int connection, uint8_t data) {
  if (!modem_echo_) return;
  std::string reply;
  if (data == kEscape) reply += static_cast<char>(kEscape);
  reply += static_cast<char>(data);
  if (data == '\r') reply += "\r\nOK\r\n";
  // One write each, so no escape pair is ever split.
  (void)!::write(connection, reply.data(), reply.size());
}

void NullModemPeer::serve() {
  int connection = -1;
  while (!stop_ && connection < 0) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kPollMillis) > 0) connection = ::accept4(listener_, nullptr, nullptr, 0);
  }
  if (connection < 0) return;
  start_ = std::chrono::steady_clock::now();
  connection_ = connection;
  connected_ = true;
  // CTS and DSR up, as a modem that is switched on; one write, as the wire wants it.
  const uint8_t hello[] = {kEscape, cts_toggling_ ? kCts : kCtsAndDsr};
  (void)!::write(connection, hello, sizeof hello);

  // Kept across reads, since a pair may arrive in two pieces.
  bool escaped = false;
  bool cts = true;
  auto toggle_at = start_ + kCtsPeriod;
  while (!stop_) {
    if (cts_toggling_ && std::chrono::steady_clock::now() >= toggle_at) {
      cts = !cts;
      const uint8_t lines[] = {kEscape, cts ? kCts : uint8_t{0}};
      (void)!::write(connection, lines, sizeof lines);
      // Counted from the planned time, so poll delays don't add up.
      toggle_at += kCtsPeriod;
    }
    pollfd p{connection, POLLIN, 0};
    if (::poll(&p, 1, kPollMillis) <= 0) continue;
    uint8_t buffer[256];
    ssize_t n = ::read(connection, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      uint8_t byte = buffer[i];
      if (escaped) {
        escaped = false;
        // FF 03 is recorded as line state 3, FF FF as the data byte 255.
        record(byte == kEscape ? PeerEvent::kData : PeerEvent::kLine, byte);
        if (byte == kEscape) answer(connection, byte);
        if (byte == kEscape && on_data_) on_data_(byte);
      } else if (byte == kEscape) {
        escaped = true;
      } else {
        record(PeerEvent::kData, byte);
        answer(connection, byte);
        // Called after record() has released the mutex, so the callback may itself call events()
        // or send().
        if (on_data_) on_data_(byte);
      }
    }
  }
  connection_ = -1;
  ::close(connection);
}

}  // namespace zed::dosbox
