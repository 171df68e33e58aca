# zed for another Linux architecture Debian builds, with Debian's cross compiler
# (g++-<triple>) and its libraries in /usr/<triple>; the programs the build and the tests run
# (test discovery, the suite) run under qemu-user. Included by <arch>-toolchain.cmake with
# ZED_CROSS_TRIPLE and ZED_CROSS_QEMU set.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${ZED_CROSS_TRIPLE}-g++)
set(CMAKE_C_COMPILER ${ZED_CROSS_TRIPLE}-gcc)
set(CMAKE_FIND_ROOT_PATH /usr/${ZED_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# googletest, built from Debian's sources with this compiler, comes from a prefix of the
# build's own (CMAKE_PREFIX_PATH), outside the cross root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZED_CROSS_QEMU} -L /usr/${ZED_CROSS_TRIPLE})
