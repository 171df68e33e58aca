// Tests that count a folder's names, or need zed to, skip with a line where the folder cannot
// be listed: a 32-bit program under qemu-user (a cross build's suite) on a 64-bit host's ext4
// gets EOVERFLOW from readdir for the folder's 64-bit offsets.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace zed::testing_listing {

// Empty where `folder`, with a file in it, lists whole; else why not.
inline std::string why_unlisted(const std::string& folder) {
  const std::string probe = folder + "/listing.probe";
  std::ofstream(probe) << "";
  DIR* dir = opendir(folder.c_str());
  int names = 0;
  errno = 0;
  while (dir != nullptr && readdir(dir) != nullptr) ++names;
  const int error = errno;
  if (dir != nullptr) closedir(dir);
  unlink(probe.c_str());
  if (names == 3 && error == 0) return std::string();
  return "this folder cannot be listed here (readdir: " + std::string(std::strerror(error)) +
         "; a 32-bit program under qemu-user?)";
}

}  // namespace zed::testing_listing

// In a test's body or a fixture's SetUp: the test ends there, skipped, with the reason.
#define ZED_SKIP_UNLESS_LISTED(folder)                                                 \
  do {                                                                                 \
    const std::string zed_why_unlisted = ::zed::testing_listing::why_unlisted(folder); \
    if (!zed_why_unlisted.empty()) GTEST_SKIP() << zed_why_unlisted;                   \
  } while (0)
