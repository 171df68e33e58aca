// For the length of a run, the C library's standard error (every message, the trace, the
// account) goes through an OutputWriter, so that a stopped terminal never holds a write up.
// The C library lets a program set stderr; the one found comes back at the end.
#pragma once

#include <cstdio>

#include "platform/posix/output_writer.h"

namespace zed::posix {

class ErrorsThrough {
 public:
  explicit ErrorsThrough(OutputWriter& writer);
  // What is still queued goes out, or is dropped after the writer's grace; then the old stderr.
  ~ErrorsThrough();
  ErrorsThrough(const ErrorsThrough&) = delete;
  ErrorsThrough& operator=(const ErrorsThrough&) = delete;

 private:
  OutputWriter& writer_;
  std::FILE* old_;
  std::FILE* own_;
};

}  // namespace zed::posix
