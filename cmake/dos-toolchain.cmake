# ZED.COM: the host's g++ in 16-bit mode for a 386 or later, tiny model (one 64 KiB segment,
# code at 0x100), linked by a script of our own into a flat binary. No maths coprocessor and no
# compiler runtime: a 32-bit libgcc would be wrong code in 16-bit mode.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
# Nothing can be linked before our own start-up and linker script exist.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(ZED_DOS_CXX_FLAGS
    "-m16 -march=i386 -mno-80387 -mregparm=3 -mpreferred-stack-boundary=2 -ffreestanding -fno-exceptions"
    " -fno-rtti -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables"
    " -fno-stack-protector -fno-threadsafe-statics -fno-ident -ffunction-sections -fdata-sections"
    " -nostdlib")
string(CONCAT ZED_DOS_CXX_FLAGS ${ZED_DOS_CXX_FLAGS})
set(CMAKE_CXX_FLAGS_INIT "${ZED_DOS_CXX_FLAGS}")
set(CMAKE_CXX_FLAGS_MINSIZEREL_INIT "-Os")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -no-pie -static -Wl,--build-id=none -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
