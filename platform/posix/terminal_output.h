// The screen on the user's terminal: drawn while the terminal can show the drawing, else (and
// from the moment a resize makes it too small) in the stream form. A resize into a size too
// small ends the drawing where it stands (colours reset, cursor shown) and the run goes on as
// text; it does not come back, as a repaint would bury what the stream wrote.
#pragma once

#include <functional>

#include "platform/host/charset.h"
#include "platform/host/renderer.h"
#include "platform/terminal/screen_form.h"
#include "platform/terminal/terminal_renderer.h"

namespace zed::posix {

class TerminalOutput final : public host::Renderer {
 public:
  // `fd` is the terminal whose size counts; `form` the form to start in. `on_stream` runs once
  // the drawing has ended, when the run turns to the stream form.
  TerminalOutput(host::ByteSink& sink, int fd, terminal::ScreenForm form, bool colour,
                 host::Charset charset, std::function<void()> on_stream = {});
  ~TerminalOutput() override;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  terminal::ScreenForm form() const { return form_; }

  void begin(const host::Screen& screen) override;
  void end(const host::Screen& screen) override;
  void cleared(const host::Screen& screen) override;
  void cursor_moved(const host::Screen& screen) override;
  void cell_written(const host::Screen& screen, int row, int col) override;
  void line_ended(const host::Screen& screen) override;
  void scrolled(const host::Screen& screen) override;
  void flush() override;

 private:
  // The renderer in use, after a resize has had its say.
  host::Renderer& current(const host::Screen* screen);

  int fd_;
  terminal::ScreenForm form_;
  terminal::TerminalRenderer drawn_;
  host::StreamRenderer stream_;
  std::function<void()> on_stream_;
  const host::Screen* screen_ = nullptr;  // the model last shown, for the drawing's end
  bool watching_ = false;
};

}  // namespace zed::posix
