// The one name of a serial line, whatever node it was reached through: the kernel's name for
// the device numbers (sysfs's /sys/dev/char/MAJOR:MINOR, or the pseudo-terminal slaves' own
// numbering), so that every node of one tty (a link, a bind mount, a node made with mknod in a
// container) shares one lock file, and other programs' locks (LCK..ttyS1) still meet zed's.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/tty_kind.h"

namespace zed::posix {

struct LineName {
  enum Kind {
    kLine,     // `kernel_name` is the line's ("ttyS1", "pts/3")
    kNoLine,   // a node that reaches another terminal on each open (/dev/tty, /dev/console)
    kUnknown,  // sysfs cannot tell: `kernel_name` is the path's own name below /dev
  };
  Kind kind;
  std::string kernel_name;
};

// `path` (links resolved) names the character device `rdev`.
LineName line_name(const std::string& path, dev_t rdev,
                   const SystemRecords& records = SystemRecords());

// The path the lock file's name is made from: /dev/ and the kernel's name.
std::string lock_device_path(const LineName& name);

}  // namespace zed::posix
