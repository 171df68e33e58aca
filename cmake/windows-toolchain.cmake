# zed.exe for 64-bit Windows: Debian's mingw-w64 cross compiler with the POSIX thread model
# (g++-mingw-w64-x86-64-posix), linked statically so the program needs no DLL of the compiler's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZED_MINGW x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER ${ZED_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZED_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZED_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
