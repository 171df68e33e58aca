# The libFuzzer build (ZED_FUZZ=ON, clang++): every library is compiled with coverage and the
# address and undefined-behaviour sanitizers, so a target finds faults in the code it drives,
# not only in itself. A compiler that cannot link a libFuzzer program skips the targets.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
check_cxx_source_compiles(
  "#include <stddef.h>\n#include <stdint.h>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
  ZED_CAN_FUZZ)
unset(CMAKE_REQUIRED_FLAGS)

if(ZED_CAN_FUZZ)
  set(ZED_FUZZ_TARGETS ON)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignore.txt
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
else()
  set(ZED_FUZZ_TARGETS OFF)
  message(STATUS "Fuzz targets skipped: ${CMAKE_CXX_COMPILER} cannot link libFuzzer programs (clang++ with libclang-rt can)")
endif()
