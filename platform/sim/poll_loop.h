// Tells when the main line is going round a poll loop: the same reads with the same values,
// pass after pass, nothing written in between (a wait for THRE, for TEMT, for CTS). On a
// virtual clock the board can then move time on by whole passes up to the next event, since
// until then every pass reads what the last one read. Straight-line code may read a register
// twice; only a loop reads the same few registers kPasses times over.
#pragma once

#include <stdint.h>

namespace zed::sim {

class PollLoop {
 public:
  // The longest loop told apart, in reads, and how often it must have gone round.
  static constexpr int kLongestLoop = 8;
  static constexpr int kPasses = 4;

  // A read of the main line. Returns the loop's length in reads once the last reads are one
  // loop gone round kPasses times, else 0.
  int read(uint16_t port, uint8_t value);
  // Anything else that may change what the loop reads next: a write, an interrupt, an event.
  void forget();

 private:
  struct Read {
    uint16_t port;
    uint8_t value;
  };
  Read recent_[kLongestLoop];  // a ring; recent_[(last_ - k) % kLongestLoop] is k reads back
  int last_ = 0;
  int count_ = 0;
  // repeats_[n - 1]: how many reads in a row matched the read n before them.
  int repeats_[kLongestLoop] = {};
};

}  // namespace zed::sim
