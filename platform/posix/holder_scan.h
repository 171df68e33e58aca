// Who has a device open, from /proc/*/fd: to name the program that holds a line, and to prove
// that nobody but a killed run can have left its exclusive flag.
//
// The scan never waits on what it looks at: it runs in a child process of its own, so that a
// descriptor on a mount that stopped answering (where even a stat() may hang) costs at most
// the time limit, and an ending signal (SIGTERM) ends zed at once, with no signal held back
// meanwhile; the child dies with zed. A descriptor's target is matched by its link's text where
// that is one of the line's names, else by statx() with AT_STATX_DONT_SYNC (cached attributes,
// no round trip to a network or FUSE server); stat() is never called on it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/clock.h"
#include "platform/posix/tty_kind.h"

namespace zed::posix {

// How long a scan may take before the line counts as busy.
constexpr host::Nanos kScanLimit = 2 * host::kSecond;

struct ScanHooks {
  host::Nanos limit = kScanLimit;
  // For tests, in the scanning child: called with each /proc/PID/fd/N before it is looked at
  // (a double of a mount that stops answering never returns).
  std::function<void(const std::string& entry)> at_entry;
};

struct Holder {
  pid_t pid;
  std::string name;  // /proc/PID/comm, escaped; "" when it cannot be read
};

struct HolderScan {
  enum Kind {
    kDone,      // every process was looked at: `holders` are all there are
    kHidden,    // some processes could not be looked at (hidepid, another user's): `holders`
                // are those seen
    kTimedOut,  // not finished within the limit
    kFailed,    // no /proc to scan, or no child to scan it
  };
  Kind kind;
  std::vector<Holder> holders;
};

// The processes other than this one that have the character device `rdev` open; `names` are
// the paths the line is known by (matched by text without a look at the file).
HolderScan find_holders(dev_t rdev, const std::vector<std::string>& names,
                        const SystemRecords& records = SystemRecords(),
                        const ScanHooks& hooks = ScanHooks());

// "process 4242 (minicom)", "process 4242 (minicom) and 2 more"; "" for none.
std::string holders_text(const std::vector<Holder>& holders);

// Why a scan proves nothing, for a busy line: "" for kDone.
std::string scan_gap(const HolderScan& scan, const SystemRecords& records,
                     const ScanHooks& hooks = ScanHooks());

}  // namespace zed::posix
