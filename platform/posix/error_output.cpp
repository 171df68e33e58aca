/*
 * Swaps the C library's stderr for an unbuffered cookie stream that feeds the OutputWriter, and
 * undoes the swap on destruction.
 */
#include "platform/posix/error_output.h"

#include <sys/types.h>

namespace zed::posix {

namespace {
ssize_t write_through(void* cookie, const char* bytes, size_t length) {
  static_cast<OutputWriter*>(cookie)->write(bytes, length);
  // The full length is reported in every case, so stdio sees no short write.
  return static_cast<ssize_t>(length);
}
}  // namespace

ErrorsThrough::ErrorsThrough(OutputWriter& writer) : writer_(writer), old_(stderr) {
  cookie_io_functions_t functions{};
  functions.write = write_through;
  own_ = fopencookie(&writer_, "w", functions);
  if (!own_) return;
  // Unbuffered, as standard error is.
  setvbuf(own_, nullptr, _IONBF, 0);
  stderr = own_;
}

ErrorsThrough::~ErrorsThrough() {
  if (!own_) return;
  std::fflush(own_);
  // Restored before the close, so stderr never names a closed stream.
  stderr = old_;
  std::fclose(own_);
  writer_.drain();
}

}  // namespace zed::posix
