// Work done as an ordinary user: in a child process that drops root's privileges (to the user
// nobody) first, or as it is when the tests run unprivileged already.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zed::testing_user {

constexpr uid_t kNobody = 65534;

// What `work` returns, run as nobody; "could not drop privileges" when that failed.
inline std::string as_nobody(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    std::string result = "could not drop privileges";
    if (getuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0)) result = work();
    ssize_t ignored = write(pipe_fds[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string result;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(pipe_fds[0]);
  waitpid(child, nullptr, 0);
  return result;
}

}  // namespace zed::testing_user
