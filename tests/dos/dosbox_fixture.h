// The fixture of every DOSBox run: skipped without DOSBox (failed in CI), one run folder per
// test, named for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dosbox_runner.h"

namespace zed::dosbox {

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
