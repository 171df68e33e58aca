// What zed can tell of other processes from where it runs: whether a process id it cannot find
// is gone or only out of its sight (another pid namespace, a container's), whether /proc shows
// every process, and a process's name.
#pragma once

#include <sys/types.h>

#include <string>

namespace zed::posix {

// The machine's initial pid namespace, as /proc/PID/ns/pid names it: a number the kernel fixes
// (PROC_PID_INIT_INO). /proc/1 proves nothing: in a container it is the container's own init.
constexpr const char* kInitialPidNamespace = "pid:[4026531836]";

// Whether zed runs in the initial pid namespace, the one that sees every process: only there
// does a process id that kill() does not find mean a process that is gone. False also when
// `proc`'s self/ns/pid cannot be read.
bool in_initial_pid_namespace(const std::string& proc);

// Whether the /proc mounted at `proc` hides processes (hidepid=1, 2, noaccess or invisible, as
// systemd's ProtectProc= mounts it): then no scan of it can prove that nobody has a device open.
bool proc_hides_processes(const std::string& proc);

// The process's name as /proc/PID/comm gives it, control characters escaped; "" when it
// cannot be read.
std::string process_name(pid_t pid, const std::string& proc);

}  // namespace zed::posix
