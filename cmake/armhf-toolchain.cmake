# zed for armhf (32-bit ARM, ARMv7 with hardware floating point): older single-board computers.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZED_CROSS_TRIPLE arm-linux-gnueabihf)
set(ZED_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
