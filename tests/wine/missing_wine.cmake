# The Wine runs when Wine (wine64, wineserver) or the cross compiler is missing: skipped with one
# line, except in CI, which needs them.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "Wine or x86_64-w64-mingw32-g++-posix is missing, and CI needs the zed.exe "
                      "runs (scripts/deps installs them)")
endif()
message("SKIP: no Wine or no x86_64-w64-mingw32-g++-posix: the zed.exe runs under Wine skipped")
