# Brings the Windows build up to date, as the DOS checks do theirs; without the cross compiler
# it skips (outside CI).
if(NOT COMPILER)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "x86_64-w64-mingw32-g++-posix is missing, and CI needs zed.exe")
  endif()
  message("SKIP: no x86_64-w64-mingw32-g++-posix: zed.exe not built")
  return()
endif()
set(PRESET windows)
include(${CMAKE_CURRENT_LIST_DIR}/../dos/build_dos.cmake)
