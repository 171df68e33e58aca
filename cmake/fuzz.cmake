# The libFuzzer build (ZED_FUZZ=ON, clang++): every library is compiled with the address and
# undefined-behaviour sanitizers, so a target finds faults in the code it drives, not only in
# itself, and with coverage for libFuzzer except what tests/fuzz/coverage_ignore.txt names.
# The vptr check is left out: it costs the whole-program targets a third of their time, and a
# call through a wrong dynamic type is a fault the address sanitizer sees as well.
# A compiler that cannot link a libFuzzer program skips the targets.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
check_cxx_source_compiles(
  "#include <stddef.h>\n#include <stdint.h>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
  ZED_CAN_FUZZ)
unset(CMAKE_REQUIRED_FLAGS)

if(ZED_CAN_FUZZ)
  set(ZED_FUZZ_TARGETS ON)
  # The compiler does not list the ignore list among a source's dependencies: its digest in
  # the flags rebuilds everything when it changes.
  set(ZED_FUZZ_IGNORE ${PROJECT_SOURCE_DIR}/tests/fuzz/coverage_ignore.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZED_FUZZ_IGNORE})
  file(MD5 ${ZED_FUZZ_IGNORE} ZED_FUZZ_IGNORE_DIGEST)
  # Build-wide, as the asan preset's sanitizers are: the flags of every target that follows.
  string(APPEND CMAKE_CXX_FLAGS " -DZED_FUZZ_IGNORE_DIGEST=${ZED_FUZZ_IGNORE_DIGEST}"
         " -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all"
         " -fsanitize-coverage-ignorelist=${ZED_FUZZ_IGNORE} -fno-omit-frame-pointer")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
else()
  set(ZED_FUZZ_TARGETS OFF)
  message(STATUS "Fuzz targets skipped: ${CMAKE_CXX_COMPILER} cannot link libFuzzer programs (clang++ with libclang-rt can)")
endif()
