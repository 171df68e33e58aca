// The fixture of every DOSBox run: skipped without DOSBox (failed in CI), one run folder per
// test, named for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dosbox_runner.h"

namespace zed::dosbox {

// RUN.BAT lines that save the exit code of the command before in FILE: "0", "1" or "2+". Batch
// labels count by their first eight characters; `tag` keeps them apart.
inline std::vector<std::string> exit_code_into(const std::string& tag, const std::string& file) {
  return {"IF ERRORLEVEL 2 GOTO " + tag + "hi",
          "IF ERRORLEVEL 1 GOTO " + tag + "one",
          "echo 0>" + file,
          "GOTO " + tag + "end",
          ":" + tag + "one",
          "echo 1>" + file,
          "GOTO " + tag + "end",
          ":" + tag + "hi",
          "echo 2+>" + file,
          ":" + tag + "end"};
}

class DosboxRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (dosbox_program().empty()) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "DOSBox is missing, and CI needs these runs";
      GTEST_SKIP() << "DOSBox not found: ZED.COM runs in DOSBox skipped";
    }
  }

  RunResult run(RunSpec spec) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    RunResult result = run_dosbox(info->name(), spec);
    EXPECT_EQ(result.missing, "");
    EXPECT_FALSE(result.timed_out) << "DOSBox did not finish; see " << result.folder;
    return result;
  }
};

}  // namespace zed::dosbox
