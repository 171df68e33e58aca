# Checks of what the release ships (label package): the install, the bash completion, the
# systemd units, and the DOS zip with its ZED.COM in DOSBox.
set(ZED_PACKAGE_TESTS ${CMAKE_CURRENT_LIST_DIR})
set(ZED_PACKAGE_ROOT ${CMAKE_CURRENT_BINARY_DIR}/package_root)
find_program(ZED_MAN man)
find_program(ZED_MANDOC mandoc)
find_program(ZED_SYSTEMD_ANALYZE systemd-analyze)
find_program(ZED_ZIP zip)
find_program(ZED_UNZIP unzip)
find_program(ZED_BASH bash REQUIRED)
foreach(tool ZED_MAN ZED_MANDOC ZED_SYSTEMD_ANALYZE ZED_ZIP ZED_UNZIP)
  if(NOT ${tool})
    set(${tool} "")
  endif()
endforeach()

add_test(NAME package_install
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DROOT=${ZED_PACKAGE_ROOT}
                 -DMAN=${ZED_MAN} "-DDOS_COM=${ZED_DOS_COM}"
                 -P ${ZED_PACKAGE_TESTS}/check_install.cmake)
set_tests_properties(package_install PROPERTIES LABELS package FIXTURES_SETUP zed_installed
                     FIXTURES_REQUIRED zed_dos)

add_test(NAME package_man_page
         COMMAND ${CMAKE_COMMAND} -DPAGE=${PROJECT_SOURCE_DIR}/docs/zed.1 -DMAN=${ZED_MAN}
                 -DMANDOC=${ZED_MANDOC} -P ${ZED_PACKAGE_TESTS}/check_man_page.cmake)
set_tests_properties(package_man_page PROPERTIES LABELS package SKIP_REGULAR_EXPRESSION "SKIP: ")

# The completion as installed, in a bash without the bash-completion package's helpers.
add_test(NAME package_completion
         COMMAND ${ZED_BASH} --norc --noprofile ${ZED_PACKAGE_TESTS}/completion_test.sh
                 ${ZED_PACKAGE_ROOT}${CMAKE_INSTALL_PREFIX}/share/bash-completion/completions/zed)
set_tests_properties(package_completion PROPERTIES LABELS package FIXTURES_REQUIRED zed_installed)

add_test(NAME package_unit
         COMMAND ${CMAKE_COMMAND} -DROOT=${ZED_PACKAGE_ROOT} -DSYSTEMD_ANALYZE=${ZED_SYSTEMD_ANALYZE}
                 -P ${ZED_PACKAGE_TESTS}/check_unit.cmake)
set_tests_properties(package_unit PROPERTIES LABELS package FIXTURES_REQUIRED zed_installed
                     SKIP_REGULAR_EXPRESSION "SKIP: ")

# The unit's command lines and the completion's lists, read the way zed reads them.
add_executable(package_commands_test ${ZED_PACKAGE_TESTS}/commands_test.cpp)
zed_named_cases(package_commands_test)
target_include_directories(package_commands_test PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(package_commands_test PRIVATE
  ZED_UNIT_FILE="${CMAKE_BINARY_DIR}/packaging/zed@.service"
  ZED_COMPLETION_FILE="${PROJECT_SOURCE_DIR}/packaging/zed.bash-completion")
target_link_libraries(package_commands_test PRIVATE zed_posix_whole GTest::gtest_main zed_warnings)
gtest_discover_tests(package_commands_test DISCOVERY_TIMEOUT 30 PROPERTIES LABELS package)

# The DOS zips, where ZED.COM can be built (tests/dos).
if(ZED_DOS_READY)
  set(ZED_DOS_ZIP_DIR ${CMAKE_CURRENT_BINARY_DIR}/package_zip)
  add_test(NAME package_zip
           COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DCOM=${ZED_DOS_BUILD_DIR}/ZED.COM -DVERSION=${PROJECT_VERSION}
                   -DWORK_DIR=${ZED_DOS_ZIP_DIR} -DZIP=${ZED_ZIP} -DUNZIP=${ZED_UNZIP}
                   -DBASH=${ZED_BASH} -P ${ZED_PACKAGE_TESTS}/check_zip.cmake)
  set_tests_properties(package_zip PROPERTIES LABELS package FIXTURES_SETUP zed_dos_zip
                       FIXTURES_REQUIRED zed_dos SKIP_REGULAR_EXPRESSION "SKIP: ")

  add_executable(zip_dosbox_test ${ZED_PACKAGE_TESTS}/zip_dosbox_test.cpp
                                 ${PROJECT_SOURCE_DIR}/tests/dos/dosbox_runner.cpp)
  zed_named_cases(zip_dosbox_test)
  target_include_directories(zip_dosbox_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/dos)
  target_compile_definitions(zip_dosbox_test PRIVATE
    ZED_DOSBOX_PROGRAM="${ZED_DOSBOX}" ZED_DOS_BUILD_DIR="${ZED_DOS_BUILD_DIR}"
    ZED_DOSBOX_RUNS_DIR="${CMAKE_CURRENT_BINARY_DIR}/dosbox_runs"
    ZED_DOS_ZIP_UNPACKED="${ZED_DOS_ZIP_DIR}/unpacked"
    ZED_FREEDOS_ZIP_UNPACKED="${ZED_DOS_ZIP_DIR}/freedos/unpacked")
  target_link_libraries(zip_dosbox_test PRIVATE GTest::gtest_main zed_warnings)
  # A few cases, run as one plain test: it can carry both labels.
  add_test(NAME package_zip_dosbox COMMAND zip_dosbox_test)
  set_tests_properties(package_zip_dosbox PROPERTIES LABELS "dosbox;package" TIMEOUT 90
                       FIXTURES_REQUIRED "zed_dos;zed_dos_zip"
                       SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()

# The comparison scripts/package runs on its two builds: it passes the same bytes and shows
# where two files differ.
add_test(NAME package_same_builds
         COMMAND ${ZED_BASH} ${ZED_PACKAGE_TESTS}/same_builds_test.sh
                 ${ZED_PACKAGE_TESTS}/same_builds.sh ${CMAKE_CURRENT_BINARY_DIR}/same_builds)
set_tests_properties(package_same_builds PROPERTIES LABELS package)

add_test(NAME package_licence
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DZED=$<TARGET_FILE:zed>
                 -P ${ZED_PACKAGE_TESTS}/check_licence.cmake)
set_tests_properties(package_licence PROPERTIES LABELS package)
