// The command-line parser on any command tail. The tail sits in a heap block of exactly its
// size, so a read past its end is an AddressSanitizer report; the parse must end and agree with
// the second reading in parse_model.cpp on the road, command_text, port_base, irq_line and
// bad_args.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/hook.h"
#include "parse_model.h"
#include "serial/port.h"

namespace {

[[noreturn]] void disagree(const std::string& tail, const char* what, long code, long model) {
  std::fprintf(stderr, "parser and model disagree on %s: parser %ld, model %ld; tail:", what, code,
               model);
  for (unsigned char c : tail) std::fprintf(stderr, " %02X", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return -1;  // longer than a command tail can be
  const std::string tail(reinterpret_cast<const char*>(data), size);
  const zed::fuzz::ParseVerdict model = zed::fuzz::model_parse(tail);

  // Exactly the tail's bytes on the heap: nothing after them to read by mistake.
  std::unique_ptr<char[]> bytes(new char[size == 0 ? 1 : size]);
  std::memcpy(bytes.get(), data, size);
  zed::hook_state_reset();
  zed::FALSE = 0;
  zed::TRUE = static_cast<int16_t>(~zed::FALSE);
  zed::bad_args = zed::FALSE;
  zed::command_line =
      zed::normalised_command_line(zed::CommandTail{bytes.get(), static_cast<uint16_t>(size)});
  const bool parsed = zed::command_line.length != 0;
  if (parsed != model.parsed) disagree(tail, "whether to parse", parsed, model.parsed);
  if (!parsed) return 0;
  zed::parse_arguments();

  const std::string text(zed::command_text.bytes, zed::command_text.length);
  if (text != model.command_text) {
    disagree(tail, "the length of command_text", static_cast<long>(text.size()),
             static_cast<long>(model.command_text.size()));
  }
  const bool bad = zed::bad_args == zed::TRUE;
  if (zed::bad_args != zed::TRUE && zed::bad_args != zed::FALSE)
    disagree(tail, "bad_args being TRUE or FALSE", zed::bad_args, 0);
  if (bad != model.bad) disagree(tail, "bad_args", bad, model.bad);
  if (model.port_defined && zed::port_base != model.port_base)
    disagree(tail, "port_base", zed::port_base, model.port_base);
  if (zed::irq_line != model.irq_line) disagree(tail, "irq_line", zed::irq_line, model.irq_line);
  return 0;
}
