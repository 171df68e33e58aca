// The terminal keyboard on any byte stream, cut into reads wherever the input says: the key
// prompt's wait ends exactly when a complete key has come in. Only a stream that is still the
// start of a longer sequence (ESC, ESC [ or ESC O and parameters, a UTF-8 character not yet
// whole) holds no key, until the terminal has been quiet for a while; any other byte, known
// sequence or not, is a key.
#include <fcntl.h>
#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/clock.h"
#include "platform/posix/keyboards.h"
#include "platform/terminal/key_decoder.h"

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

// No terminal sends a key longer than this; a longer open sequence is taken as it stands.
constexpr size_t kLongestKey = 64;

// Whether `s`, from its first byte, is only the start of a longer sequence.
bool only_a_start(const std::string& s) {
  if (s.empty()) return true;
  if (s.size() > kLongestKey) return false;
  const auto c = static_cast<uint8_t>(s[0]);
  if (c == kEsc) {
    if (s.size() == 1) return true;
    const auto next = static_cast<uint8_t>(s[1]);
    // Alt with a character that takes more than one byte.
    if (utf8_length(next) > 0) return only_a_start(s.substr(1));
    if (next != '[' && next != 'O') return false;
    // The Linux console's F1..F5: ESC [ [ and one letter.
    if (next == '[' && s.size() >= 3 && s[2] == '[') return s.size() == 3;
    // CSI and SS3 alike: parameters, intermediates, then the final byte.
    size_t i = 2;
    while (i < s.size() && csi_parameter(static_cast<uint8_t>(s[i]))) ++i;
    // rxvt marks Shift with a '$' after a number: that ends the key.
    if (i < s.size() && s[i] == '$' && i > 2 && s[i - 1] >= '0' && s[i - 1] <= '9') return false;
    while (i < s.size() && csi_intermediate(static_cast<uint8_t>(s[i]))) ++i;
    return i == s.size();
  }
  const int wanted = utf8_length(c);
  if (wanted == 0) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!continuation(static_cast<uint8_t>(s[i]))) return false;
  }
  // The second byte of some leads is narrower: no overlong forms, no surrogates, nothing past
  // U+10FFFF.
  if (s.size() >= 2) {
    const auto second = static_cast<uint8_t>(s[1]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second > 0x8F))
      return false;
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

  int fds[2];
  if (pipe2(fds, O_NONBLOCK) != 0) fail("no pipe", stream);
  zed::host::VirtualClock clock;
  zed::posix::TerminalKeyboard keys(fds[0], clock);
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
  // A sequence still open is taken as it stands once the terminal has been quiet long enough.
  if (!so_far.empty() && only_a_start(so_far)) {
    clock.set(zed::terminal::KeyDecoder::kQuiet);
    if (!keys.pending()) fail("an open sequence was never taken after the quiet time", so_far);
  }
  close(fds[0]);
  close(fds[1]);
  return 0;
}
