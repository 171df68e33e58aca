# What `cmake --install` installs besides the program: the man page, ZED.COM, the systemd units
# (the busy line, and the busy hours with their helper), the udev rule and bash completion; the Debian package (debian/) is this install, with the
# copyright and changelog that debhelper adds.
set(ZED_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZED_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

set(ZED_DOS_COM ${PROJECT_SOURCE_DIR}/build/dos/ZED.COM
    CACHE FILEPATH "ZED.COM as the dos preset builds it, installed in share/zed/dos (empty: none)")
# systemd and udev read both /lib and /usr/lib on a merged /usr; /usr/lib is Debian's place now.
set(ZED_SYSTEMD_UNIT_DIR lib/systemd/system
    CACHE STRING "Where the systemd unit goes (relative to the install prefix, or absolute)")
set(ZED_UDEV_RULES_DIR lib/udev/rules.d
    CACHE STRING "Where the udev rule goes (relative to the install prefix, or absolute)")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -n: no name or time stamp inside, so the same sources give the same bytes.
find_program(ZED_GZIP gzip REQUIRED)
function(zed_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${ZED_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
zed_gzip(${PROJECT_SOURCE_DIR}/docs/zed.1 ${ZED_PACKAGING_OUT}/zed.1.gz)
add_custom_target(zed_packaging_files ALL
                  DEPENDS ${ZED_PACKAGING_OUT}/zed.1.gz)
# Whatever builds the program builds what `cmake --install` takes with it (scripts/run builds
# only the target zed).
add_dependencies(zed zed_packaging_files)

# The units start the program and the busy hours' helper where this install puts them.
set(ZED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/zed)
set(ZED_BUSY_HOURS ${CMAKE_INSTALL_FULL_LIBEXECDIR}/zed/busy-hours)
foreach(unit zed@.service zed-busy@.service zed-free@.service)
  configure_file(${ZED_PACKAGING_DIR}/${unit}.in ${ZED_PACKAGING_OUT}/${unit} @ONLY)
endforeach()

install(FILES ${ZED_PACKAGING_OUT}/zed.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Optional, so that a host build installs without a DOS build; none where ZED_DOS_COM is empty
# (the Debian package zed: ZED.COM is the package zed-dos's).
if(ZED_DOS_COM)
  install(FILES ${ZED_DOS_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/zed/dos OPTIONAL)
endif()
install(FILES ${ZED_PACKAGING_OUT}/zed@.service ${ZED_PACKAGING_OUT}/zed-busy@.service
              ${ZED_PACKAGING_OUT}/zed-free@.service ${ZED_PACKAGING_DIR}/zed-busy@.timer
              ${ZED_PACKAGING_DIR}/zed-free@.timer
        DESTINATION ${ZED_SYSTEMD_UNIT_DIR})
install(PROGRAMS ${ZED_PACKAGING_DIR}/busy-hours DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zed)
install(FILES ${ZED_PACKAGING_DIR}/75-zed.rules DESTINATION ${ZED_UDEV_RULES_DIR})
install(FILES ${ZED_PACKAGING_DIR}/zed.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zed)
