// What shows the screen model to the user: a terminal, a plain terminal, a byte stream, or
// nothing at all (tests read the model itself). The model tells its renderer about each change
// as it happens (the renderer is the screen's listener); a renderer may collect its output and
// write it out at flush().
#pragma once

#include <stddef.h>

#include <string>

#include "platform/host/charset.h"
#include "platform/host/screen.h"

namespace zed::host {

class Renderer : public ScreenListener {
 public:
  virtual ~Renderer() = default;

  // The run begins (a terminal hides its cursor) and ends (it shows it again, under the
  // model's cursor).
  virtual void begin(const Screen&) {}
  virtual void end(const Screen&) {}

  // Writes out whatever is collected; the console calls it before each wait.
  virtual void flush() {}
};

// Shows nothing: for runs whose screen only a test reads.
class NullRenderer final : public Renderer {};

// Where a renderer's bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const char* bytes, size_t length) = 0;
};

// Appends to a string a test can read.
class StringSink final : public ByteSink {
 public:
  void write(const char* bytes, size_t length) override { text.append(bytes, length); }
  std::string text;
};

// Output that is not a terminal (a pipe, a file), or a terminal that cannot draw: the text
// only, glyphs as UTF-8 (or ASCII stand-ins in another character set), every line end of
// write_line as CR LF; clearing, cursor moves and colours write nothing, as on DOS with its
// output redirected.
class StreamRenderer final : public Renderer {
 public:
  explicit StreamRenderer(ByteSink& sink, Charset charset = Charset::kUtf8)
      : sink_(sink), charset_(charset) {}
  void cell_written(const Screen& screen, int row, int col) override;
  void line_ended(const Screen&) override;
  void flush() override;

 private:
  ByteSink& sink_;
  Charset charset_;
  std::string pending_;
};

}  // namespace zed::host
