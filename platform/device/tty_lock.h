// The lock-file convention for serial devices: a file LCK..<name> in the lock directory
// (/var/lock) holding the owner's process id as ten ASCII digits and a line end. A lock whose
// process is gone is stale and taken over; a live one is never touched.
#pragma once

#include <sys/types.h>

#include <string>

namespace zed::posix {

constexpr const char* kLockDirectory = "/var/lock";

// "LCK..ttyUSB0" for /dev/ttyUSB0; a device below /dev in a folder of its own has the folder
// in its name with '_' for '/' ("LCK..pts_3" for /dev/pts/3).
std::string lock_file_name(const std::string& device_path);

struct LockResult {
  enum Kind {
    kTaken,      // the lock file is ours until release_lock
    kNoLockDir,  // the directory cannot be written and holds no live lock: carry on without
    kBusy,       // another live process holds it
  };
  Kind kind;
  pid_t holder;      // for kBusy
  std::string path;  // the lock file's path
};

// device_path should be the device's real path, so that every name of it shares one lock.
LockResult take_lock(const std::string& directory, const std::string& device_path);
// Removes the lock file if it still holds this process's id.
void release_lock(const std::string& path);

}  // namespace zed::posix
