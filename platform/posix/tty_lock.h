// The lock-file convention for serial devices: a file LCK..<name> in the lock directory
// (/var/lock) holding the owner's process id, as ten ASCII digits and a line end (a file of
// exactly 4 bytes holds it in binary, the other form of the convention). A lock whose process
// is gone, or that holds no usable process id, is stale and taken over; a live one is never
// touched, and neither is anything in the lock directory that is not a regular file. A process
// id that kill() does not find means a process that is gone only in the machine's initial pid
// namespace: anywhere else (a container) it may be a live process out of sight, and the lock
// counts as live.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/posix/tty_kind.h"

namespace zed::posix {

constexpr const char* kLockDirectory = "/var/lock";

// Where the program puts its lock files: kLockDirectory, unless a test has named a folder of
// its own.
const std::string& lock_directory();
void set_lock_directory(const std::string& directory);

// "LCK..ttyUSB0" for /dev/ttyUSB0; a device below /dev in a folder of its own has the folder
// in its name with '_' for '/' ("LCK..pts_3" for /dev/pts/3).
std::string lock_file_name(const std::string& device_path);

struct LockResult {
  enum Kind {
    kTaken,      // the lock file is ours until release_lock
    kNoLockDir,  // the directory cannot be written and holds no live lock: carry on without
    kBusy,       // another live process holds it, or the lock's name is not a regular file
  };
  Kind kind;
  pid_t holder;      // for kBusy: the live holder, 0 when none is known
  std::string path;  // the lock file's path
  // kBusy without a holder: what is wrong with the lock file ("is not a regular file");
  // kNoLockDir: why the directory cannot be written.
  std::string why;
  // kTaken: the process whose stale lock was taken over, 0 when none was there (or it named
  // no process). A run that died without putting its device back.
  pid_t dead_holder = 0;
  // kBusy: the process the lock names, which zed cannot see from its pid namespace.
  pid_t unseen_holder = 0;
};

// device_path should be the line's one path (line_name.h), so that every name of it shares one
// lock. A lock taken is removed by an ending signal too (platform/host/posix/way_out.h). `records`
// is where /proc is (the pid namespace zed runs in). Temporary files that runs killed in the
// middle of taking a lock left (LTMP.<pid>.<random>, their process gone) are removed first.
LockResult take_lock(const std::string& directory, const std::string& device_path,
                     const SystemRecords& records = SystemRecords());
// Removes the lock file if it is still a regular file holding this process's id.
void release_lock(const std::string& path);

}  // namespace zed::posix
