// zed.exe: the arguments as UTF-8, the program named "zed" in its messages as on Linux.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/windows/console_events.h"
#include "platform/windows/program.h"
#include "platform/windows/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> words;
  words.emplace_back("zed");
  for (int i = 1; i < argc; ++i) words.push_back(zed::windows::narrow(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& word : words) pointers.push_back(word.c_str());
  int status = zed::windows::run_zed(argc, pointers.data());
  // A console close that came during the run ends it as a failure, whatever the run said.
  if (zed::windows::ConsoleEvents::end_asked()) status = 1;
  zed::windows::ConsoleEvents::run_over();
  return status;
}
