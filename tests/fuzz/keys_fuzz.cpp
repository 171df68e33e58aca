// The terminal keyboard on any byte stream, cut into reads wherever the input says: the key
// prompt's wait ends exactly when a complete key has come in. Only a stream that is still the
// start of a longer sequence (ESC, ESC [ and its parameters, ESC O, a UTF-8 character not yet
// whole) holds no key; any other byte, known sequence or not, is a key.
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/keyboards.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& bytes) {
  std::fprintf(stderr, "fuzz invariant broken: %s; bytes:", what);
  for (unsigned char c : bytes) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

constexpr uint8_t kEsc = 27;

bool csi_parameter(uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool csi_intermediate(uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool continuation(uint8_t c) {
  return (c & 0xC0) == 0x80;
}
// The continuation bytes a UTF-8 lead byte asks for; 0 for a byte that leads nothing.
int utf8_length(uint8_t c) {
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return 0;
}

// Whether `s`, from its first byte, is only the start of a longer sequence.
bool only_a_start(const std::string& s) {
  if (s.empty()) return true;
  const auto c = static_cast<uint8_t>(s[0]);
  if (c == kEsc) {
    if (s.size() == 1) return true;
    const auto next = static_cast<uint8_t>(s[1]);
    if (next == 'O') return s.size() == 2;
    if (next != '[') return false;
    size_t i = 2;
    while (i < s.size() && csi_parameter(static_cast<uint8_t>(s[i]))) ++i;
    while (i < s.size() && csi_intermediate(static_cast<uint8_t>(s[i]))) ++i;
    return i == s.size();
  }
  const int wanted = utf8_length(c);
  if (wanted == 0) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!continuation(static_cast<uint8_t>(s[i]))) return false;
  }
  return static_cast<int>(s.size()) - 1 < wanted;
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return -1;
  const size_t piece = 1 + data[0] % 16;  // bytes per read
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  // The Linux console's F1..F5 read ESC [ [ and a letter: ESC [ [ may or may not be whole.
  if (stream.rfind("\x1b[[", 0) == 0 && stream.size() == 3) return 0;

  int fds[2];
  if (pipe2(fds, O_NONBLOCK) != 0) fail("no pipe", stream);
  zed::posix::TerminalKeyboard keys(fds[0]);
  std::string so_far;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const std::string chunk = stream.substr(at, piece);
    if (write(fds[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
      fail("pipe full", stream);
    so_far += chunk;
    bool pending = keys.pending();
    while (!pending && readable(fds[0])) pending = keys.pending();
    const bool wanted = !only_a_start(so_far);
    if (pending != wanted) {
      fail(pending ? "a key reported before one was whole" : "a whole key did not end the wait",
           so_far);
    }
    if (pending) break;
  }
  close(fds[0]);
  close(fds[1]);
  return 0;
}
