# Checks of ZED.COM and its runs in DOSBox, part of the host test suite. ZED.COM comes from the
# DOS build (cmake --preset dos); the first test brings that build up to date.
set(ZED_DOS_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/dos
    CACHE PATH "The DOS build folder (cmake --preset dos) whose ZED.COM the tests check")
set(ZED_DOS_PRESET dos CACHE STRING "The preset that configures that folder when it is not there")
# ZED.COM needs a g++ that makes x86 code in 16-bit mode (the DOS toolchain's g++ -m16); where
# there is none, as on arm64 or armhf, the DOS checks are one test that skips with a line.
execute_process(COMMAND g++ -m16 -x c++ -c -o /dev/null /dev/null RESULT_VARIABLE ZED_NO_M16
                OUTPUT_QUIET ERROR_QUIET)
if(ZED_NO_M16)
  set(ZED_DOS_READY OFF)
  add_test(NAME dos COMMAND ${CMAKE_COMMAND} -E echo
                            "SKIP: no g++ -m16 here: ZED.COM cannot be built, its checks skipped")
  set_tests_properties(dos PROPERTIES LABELS dos SKIP_REGULAR_EXPRESSION "SKIP: ")
  return()
endif()
set(ZED_DOS_READY ON)
find_program(ZED_DOSBOX dosbox)
if(NOT ZED_DOSBOX)
  set(ZED_DOSBOX "")
endif()
set(ZED_DOS_TESTS ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME dos_build
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${ZED_DOS_BUILD_DIR}
                 -DPRESET=${ZED_DOS_PRESET} -P ${ZED_DOS_TESTS}/build_dos.cmake)
set_tests_properties(dos_build PROPERTIES FIXTURES_SETUP zed_dos LABELS dos TIMEOUT 300)

add_test(NAME dos_size COMMAND ${CMAKE_COMMAND} -DCOM=${ZED_DOS_BUILD_DIR}/ZED.COM
                               -P ${ZED_DOS_TESTS}/check_size.cmake)
# binutils' objdump by name: the toolchain's own (llvm-objdump with clang) reads no 16-bit code.
find_program(ZED_BINUTILS_OBJDUMP NAMES objdump x86_64-linux-gnu-objdump i686-linux-gnu-objdump)
if(NOT ZED_BINUTILS_OBJDUMP)
  set(ZED_BINUTILS_OBJDUMP "")
endif()
add_test(NAME dos_no_x87
         COMMAND ${CMAKE_COMMAND} "-DOBJDUMP=${ZED_BINUTILS_OBJDUMP}"
                 -DELF=${ZED_DOS_BUILD_DIR}/platform/dos/zed.elf
                 -P ${ZED_DOS_TESTS}/check_no_x87.cmake)
set_tests_properties(dos_size dos_no_x87 PROPERTIES FIXTURES_REQUIRED zed_dos LABELS dos)

# Every core source compiled with the DOS flags needs nothing from the compiler's runtime.
add_test(NAME dos_core_flags
         COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DNM=${CMAKE_NM}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dos_core
                 -P ${ZED_DOS_TESTS}/check_core_dos_flags.cmake)
set_tests_properties(dos_core_flags PROPERTIES LABELS dos)

add_executable(dos_pause_test ${ZED_DOS_TESTS}/dos_pause_test.cpp
                              ${ZED_DOS_TESTS}/dos_stuck_watch_test.cpp)
zed_named_cases(dos_pause_test)
target_include_directories(dos_pause_test PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(dos_pause_test PRIVATE GTest::gtest_main zed_warnings)
gtest_discover_tests(dos_pause_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS dos)

# The start-up's first code is an 8086's, and the stack ZED keeps holds its deepest call path.
add_executable(dos_start_test ${ZED_DOS_TESTS}/dos_start_test.cpp ${ZED_DOS_TESTS}/code_8086.cpp
                              ${ZED_DOS_TESTS}/elf_symbols.cpp ${ZED_DOS_TESTS}/stack_graph.cpp)
zed_named_cases(dos_start_test)
target_compile_definitions(dos_start_test PRIVATE ZED_DOS_BUILD_DIR="${ZED_DOS_BUILD_DIR}"
                                                  ZED_OBJDUMP="${ZED_BINUTILS_OBJDUMP}")
target_link_libraries(dos_start_test PRIVATE GTest::gtest_main zed_warnings)
gtest_discover_tests(dos_start_test DISCOVERY_TIMEOUT 30
                     PROPERTIES LABELS dos FIXTURES_REQUIRED zed_dos)

add_executable(dosbox_test ${ZED_DOS_TESTS}/dosbox_test.cpp ${ZED_DOS_TESTS}/dosbox_start_test.cpp
                           ${ZED_DOS_TESTS}/dosbox_placement_test.cpp
                           ${ZED_DOS_TESTS}/dosbox_way_out_test.cpp
                           ${ZED_DOS_TESTS}/dosbox_runner.cpp ${ZED_DOS_TESTS}/nullmodem_peer.cpp
                           ${ZED_DOS_TESTS}/screen_dump.cpp ${ZED_DOS_TESTS}/elf_symbols.cpp)
zed_named_cases(dosbox_test)
target_compile_definitions(dosbox_test PRIVATE
  ZED_DOSBOX_PROGRAM="${ZED_DOSBOX}" ZED_DOS_BUILD_DIR="${ZED_DOS_BUILD_DIR}"
  ZED_DOSBOX_RUNS_DIR="${CMAKE_CURRENT_BINARY_DIR}/dosbox_runs")
target_link_libraries(dosbox_test PRIVATE GTest::gtest_main zed_warnings)
gtest_discover_tests(dosbox_test DISCOVERY_TIMEOUT 30
                     PROPERTIES LABELS dosbox TIMEOUT 90 FIXTURES_REQUIRED zed_dos)
