# zed for arm64 (64-bit ARM, aarch64): single-board computers such as the Raspberry Pi 3 and later.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZED_CROSS_TRIPLE aarch64-linux-gnu)
set(ZED_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
