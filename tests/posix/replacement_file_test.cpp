// A waveform file's way onto the disk: refused where PATH cannot be written or is no regular
// file, written beside PATH and renamed over it only when whole, and gone without a trace when
// the run is discarded or ended by a signal.
#include <dirent.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "listing_skip.h"
#include "platform/host/posix/replacement_file.h"
#include "platform/host/posix/way_out.h"

namespace {

using zed::host::posix::ReplacementFile;

constexpr uid_t kNobody = 65534;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReplacementTest : public ::testing::Test {
 protected:
  ReplacementTest() {
    char name[] = "/tmp/zed_replace_XXXXXX";
    folder = mkdtemp(name);
    target = folder + "/line.vcd";
  }
  // The cases count the folder's names.
  void SetUp() override { ZED_SKIP_UNLESS_LISTED(folder); }
  ~ReplacementTest() override {
    chmod(folder.c_str(), 0700);
    for (const std::string& entry : entries()) unlink((folder + "/" + entry).c_str());
    rmdir(folder.c_str());
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
  }
  void write_old() { std::ofstream(target) << "old"; }
  // A run in a child, ended by SIGTERM with its new file half written after `meanwhile`; its
  // wait status.
  int run_ended_by_sigterm(const std::function<void()>& meanwhile) {
    const pid_t child = fork();
    if (child == 0) {
      // The program's own way: its ending signals run the way-out list.
      zed::host::posix::WayOutSignals signals;
      ReplacementFile file;
      std::string error;
      if (!file.open(target, error)) _exit(3);
      std::fputs("half a run", file.stream());
      std::fflush(file.stream());
      meanwhile();
      raise(SIGTERM);
      _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  std::string folder;
  std::string target;
};

struct RefusalCase {
  const char* name;
  void (*make)(const std::string& folder, const std::string& target);
  const char* path_in_folder;  // nullptr: the target itself
  const char* error_has;
  bool needs_permissions;  // run as a user other than root
};
void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusal : public ReplacementTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, LeavesThePathAndTheFolderAsTheyWere) {
  const RefusalCase& c = GetParam();
  c.make(folder, target);
  const std::vector<std::string> before = entries();
  const std::string path = c.path_in_folder ? folder + "/" + c.path_in_folder : target;
  auto refused = [&](std::string& error) {
    ReplacementFile file;
    return !file.open(path, error) && !file.is_open() &&
           error.find(c.error_has) != std::string::npos;
  };
  if (c.needs_permissions && geteuid() == 0) {
    // Root writes anywhere: the user who may not is someone else.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      const bool ok = setgid(kNobody) == 0 && setuid(kNobody) == 0 && refused(error);
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    std::string error;
    EXPECT_TRUE(refused(error)) << error;
  }
  chmod(folder.c_str(), 0700);
  EXPECT_EQ(entries(), before);
}

const RefusalCase kRefusals[] = {
    {"NoSuchFolder", [](const std::string&, const std::string&) {}, "none/line.vcd",
     "No such file or directory", false},
    {"AFolder", [](const std::string&, const std::string& t) { mkdir(t.c_str(), 0700); }, nullptr,
     "not a regular file", false},
    {"APipe", [](const std::string&, const std::string& t) { mkfifo(t.c_str(), 0600); }, nullptr,
     "not a regular file", false},
    {"ALinkToAFile",
     [](const std::string& f, const std::string& t) {
       std::ofstream(f + "/real") << "kept";
       symlink((f + "/real").c_str(), t.c_str());
     },
     nullptr, "not a regular file", false},
    {"ADanglingLink",
     [](const std::string& f, const std::string& t) { symlink((f + "/gone").c_str(), t.c_str()); },
     nullptr, "not a regular file", false},
    {"AClosedFolder", [](const std::string& f, const std::string&) { chmod(f.c_str(), 0500); },
     nullptr, "Permission denied", true},
    {"AReadOnlyFile",
     [](const std::string& f, const std::string& t) {
       std::ofstream(t) << "old";
       chmod(t.c_str(), 0444);
       chmod(f.c_str(), 0777);
     },
     nullptr, "Permission denied", true},
};
INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReplacementTest, OldFileStaysUntilTheNewOneIsWholeThenGivesWay) {
  write_old();
  ReplacementFile file;
  std::string error;
  ASSERT_TRUE(file.open(target, error)) << error;
  std::fputs("new", file.stream());
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries().size(), 2u);  // the old file and the new one beside it
  ASSERT_TRUE(file.commit(error)) << error;
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"line.vcd"});
}

TEST_F(ReplacementTest, NewNamesAreNotTheSameTwice) {
  ReplacementFile a, b;
  std::string error;
  ASSERT_TRUE(a.open(target, error));
  ASSERT_TRUE(b.open(target, error));
  EXPECT_EQ(entries().size(), 2u);
}

TEST_F(ReplacementTest, DiscardedOrForgottenItLeavesNothing) {
  write_old();
  std::string error;
  {
    ReplacementFile file;
    ASSERT_TRUE(file.open(target, error));
    std::fputs("half", file.stream());
    file.discard();
    EXPECT_FALSE(file.is_open());
  }
  {
    ReplacementFile file;
    ASSERT_TRUE(file.open(target, error));
    std::fputs("half", file.stream());
  }
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"line.vcd"});
}

TEST_F(ReplacementTest, AnEndingSignalTakesTheNewFileAlong) {
  write_old();
  const int status = run_ended_by_sigterm([] {});
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"line.vcd"});
}

// The folder renamed and a link to another folder put in its place while the run writes:
// nothing takes PATH's place anywhere, and the new file goes from the folder it was made in.
TEST_F(ReplacementTest, AFolderSwappedDuringTheRunFailsAndLeavesNoNewFile) {
  const std::string moved = folder + "-moved";
  char other_name[] = "/tmp/zed_replace_other_XXXXXX";
  const std::string other = mkdtemp(other_name);
  ReplacementFile file;
  std::string error;
  ASSERT_TRUE(file.open(target, error)) << error;
  std::fputs("new", file.stream());
  ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), folder.c_str()), 0);

  EXPECT_FALSE(file.commit(error));
  EXPECT_NE(error.find("moved or replaced"), std::string::npos) << error;
  EXPECT_EQ(access((other + "/line.vcd").c_str(), F_OK), -1) << "nothing in the other folder";
  EXPECT_EQ(rmdir(moved.c_str()), 0) << "the moved folder is empty again";
  EXPECT_EQ(rmdir(other.c_str()), 0);
  unlink(folder.c_str());
  mkdir(folder.c_str(), 0700);
}

TEST_F(ReplacementTest, AnEndingSignalRemovesTheNewFileFromAMovedFolder) {
  const std::string moved = folder + "-moved";
  const int status = run_ended_by_sigterm([&] { rename(folder.c_str(), moved.c_str()); });
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(rmdir(moved.c_str()), 0) << "the moved folder is empty again";
  mkdir(folder.c_str(), 0700);
}

// On a fresh boot the kernel's randomness may not be ready: the name never waits for it. Here
// a blocking call for it fails and a non-blocking one finds the pool not ready.
TEST_F(ReplacementTest, ANewNameNeverWaitsForTheKernelsRandomness) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getrandom, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, GRND_NONBLOCK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(10);
    }
    ReplacementFile a, b;
    std::string error;
    _exit(a.open(target, error) && b.open(target, error) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 10) GTEST_SKIP() << "no seccomp filters here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
