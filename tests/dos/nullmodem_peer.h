// The other end of DOSBox's "nullmodem" serial port: listens on 127.0.0.1, takes DOSBox's one
// connection and records, with times, every data byte and every line-state change it sends.
//
// The wire, from DOS: FF c is a line-state change (bit 0 RTS, bit 1 DTR, bit 2 break), FF FF a
// data byte 0xFF, any other byte is data. To DOS: FF c sets CTS (bit 0) and DSR (bit 1).
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zed::dosbox {

constexpr uint8_t kLineRts = 0x01;
constexpr uint8_t kLineDtr = 0x02;

struct PeerEvent {
  enum Kind { kData, kLine };
  Kind kind;
  uint8_t value;
  double seconds;  // since the connection was taken
};

struct CtsToggling {};

class NullModemPeer {
 public:
  // Listens at once, on a port of the system's choosing. A peer that plays a modem echoes each
  // data byte and answers a CR with CR LF "OK" CR LF, so the receive interrupt has work to do.
  explicit NullModemPeer(bool modem_echo = false);
  // A peer whose modem has DSR low and turns CTS over every 0.1 s, from the connection on: a
  // line that keeps moving while nothing the driver waits for ever comes.
  explicit NullModemPeer(CtsToggling);
  ~NullModemPeer();
  NullModemPeer(const NullModemPeer&) = delete;
  NullModemPeer& operator=(const NullModemPeer&) = delete;

  // Called on the peer's thread with each data byte DOS sends, from the connection on; set it
  // before DOSBox starts.
  void on_data(std::function<void(uint8_t)> call) { on_data_ = std::move(call); }
  // Sends one data byte to DOS, once the connection is taken; false before that.
  bool send(uint8_t byte);

  uint16_t port() const { return port_; }
  bool connected() const { return connected_; }
  // Everything recorded so far.
  std::vector<PeerEvent> events() const;

 private:
  void listen();
  void serve();
  void record(PeerEvent::Kind kind, uint8_t value);
  void answer(int connection, uint8_t data);

  const bool modem_echo_;
  const bool cts_toggling_ = false;
  std::function<void(uint8_t)> on_data_;
  std::atomic<int> connection_{-1};

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<PeerEvent> events_;
  std::thread thread_;
};

}  // namespace zed::dosbox
