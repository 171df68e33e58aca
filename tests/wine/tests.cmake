# zed.exe under Wine (label wine): the Windows build's program (cmake --preset windows), which
# the first test brings up to date, run in a private Wine prefix per test program with the
# tests' pseudo-terminals as COM5 and up. Without Wine or the cross compiler the label is one
# test that skips with one line, except in CI.
set(ZED_WINDOWS_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/windows
    CACHE PATH "The Windows build folder (cmake --preset windows) whose zed.exe the tests run")
find_program(ZED_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZED_WINE64 NAMES wine64)
find_program(ZED_WINESERVER NAMES wineserver)
find_program(ZED_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
foreach(variable ZED_WINE64 ZED_WINESERVER ZED_MINGW_CXX)
  if(NOT ${variable})
    set(${variable} "")
  endif()
endforeach()
set(ZED_WINE_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(ZED_WINE_READY ON)
if(NOT ZED_WINE64 OR NOT ZED_WINESERVER OR NOT ZED_MINGW_CXX)
  set(ZED_WINE_READY OFF)
  # One line for the whole label, a failure in CI.
  add_test(NAME wine COMMAND ${CMAKE_COMMAND} -P ${ZED_WINE_TESTS}/missing_wine.cmake)
  set_tests_properties(wine PROPERTIES LABELS wine SKIP_REGULAR_EXPRESSION "SKIP: ")
endif()

if(ZED_WINE_READY)
  add_test(NAME windows_build
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DBUILD_DIR=${ZED_WINDOWS_BUILD_DIR} -P ${ZED_WINE_TESTS}/build_windows.cmake)
  set_tests_properties(windows_build PROPERTIES FIXTURES_SETUP zed_windows LABELS wine
                       TIMEOUT 300)
endif()

# The Windows zip, as scripts/package makes it, and zed.exe's resources.
find_program(ZED_ZIP zip)
find_program(ZED_WRESTOOL wrestool)
if(NOT ZED_WRESTOOL)
  set(ZED_WRESTOOL "")
endif()
if(ZED_WINE_READY)
  add_test(NAME package_windows_resources
           COMMAND ${CMAKE_COMMAND} -DEXE=${ZED_WINDOWS_BUILD_DIR}/zed.exe
                   -DVERSION=${PROJECT_VERSION} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/resources
                   "-DWRESTOOL=${ZED_WRESTOOL}" -P ${ZED_WINE_TESTS}/check_windows_resources.cmake)
  set_tests_properties(package_windows_resources PROPERTIES LABELS "wine;package"
                       FIXTURES_REQUIRED zed_windows SKIP_REGULAR_EXPRESSION "SKIP: ")
  add_test(NAME package_windows_zip
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DEXE=${ZED_WINDOWS_BUILD_DIR}/zed.exe -DVERSION=${PROJECT_VERSION}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/windows_zip "-DZIP=${ZED_ZIP}"
                   -P ${ZED_WINE_TESTS}/check_windows_zip.cmake)
  set_tests_properties(package_windows_zip PROPERTIES LABELS "wine;package"
                       FIXTURES_REQUIRED zed_windows SKIP_REGULAR_EXPRESSION "SKIP: ")
endif()

# The modem-control lines a pseudo-terminal lacks, preloaded into Wine's runs.
add_library(zed_modem_lines SHARED ${ZED_WINE_TESTS}/modem_lines.cpp)
target_link_libraries(zed_modem_lines PRIVATE dl zed_warnings)
set_target_properties(zed_modem_lines PROPERTIES PREFIX "")

foreach(name wine_roads_test wine_check_test wine_console_test)
  add_executable(${name} ${ZED_WINE_TESTS}/${name}.cpp ${ZED_WINE_TESTS}/wine_prefix.cpp)
  zed_named_cases(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${ZED_WINE_TESTS})
  target_compile_definitions(${name} PRIVATE
    ZED_WINE_PROGRAM="${ZED_WINE64}" ZED_WINESERVER="${ZED_WINESERVER}"
    ZED_WINDOWS_EXE="${ZED_WINDOWS_BUILD_DIR}/zed.exe"
    ZED_EVENT_PROBE="${ZED_WINDOWS_BUILD_DIR}/console_event_probe.exe"
    ZED_API_PROBE="${ZED_WINDOWS_BUILD_DIR}/console_api_probe.exe"
    ZED_WINE_DIR="${CMAKE_CURRENT_BINARY_DIR}/wine"
    ZED_MODEM_LINES_LIBRARY="$<TARGET_FILE:zed_modem_lines>"
    ZED_PROGRAM="${CMAKE_BINARY_DIR}/zed")
  target_link_libraries(${name} PRIVATE GTest::gtest_main pthread zed_warnings)
  add_dependencies(${name} zed_modem_lines zed)
  # One process per program, so its cases share one prefix and one wineserver.
  if(ZED_WINE_READY)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT 240 FIXTURES_REQUIRED zed_windows
                         SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endforeach()
