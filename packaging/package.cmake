# What `cmake --install` and the Debian package (CPack DEB) hold besides the program: the man
# page, ZED.COM, the systemd unit, the udev rule, bash completion and the Debian documents.
# Included from the top CMakeLists.txt so that CPack sees every install rule.
set(ZED_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZED_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

set(ZED_DOS_COM ${PROJECT_SOURCE_DIR}/build/dos/ZED.COM
    CACHE FILEPATH "ZED.COM as the dos preset builds it, installed in share/zed/dos")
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
zed_gzip(${ZED_PACKAGING_DIR}/changelog ${ZED_PACKAGING_OUT}/changelog.Debian.gz)
add_custom_target(zed_packaging_files ALL
                  DEPENDS ${ZED_PACKAGING_OUT}/zed.1.gz ${ZED_PACKAGING_OUT}/changelog.Debian.gz)

# The unit starts the program where this install puts it.
set(ZED_PROGRAM ${CMAKE_INSTALL_FULL_BINDIR}/zed)
configure_file(${ZED_PACKAGING_DIR}/zed@.service.in ${ZED_PACKAGING_OUT}/zed@.service @ONLY)

install(FILES ${ZED_PACKAGING_OUT}/zed.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Optional, so that a host build installs without a DOS build; scripts/package makes sure.
install(FILES ${ZED_DOS_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/zed/dos OPTIONAL)
install(FILES ${ZED_PACKAGING_OUT}/zed@.service DESTINATION ${ZED_SYSTEMD_UNIT_DIR})
install(FILES ${ZED_PACKAGING_DIR}/75-zed.rules DESTINATION ${ZED_UDEV_RULES_DIR})
install(FILES ${ZED_PACKAGING_DIR}/zed.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zed)
install(FILES ${ZED_PACKAGING_DIR}/copyright ${ZED_PACKAGING_OUT}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zed)

# The Debian package (scripts/package builds it with the install prefix /usr).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zed)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(ZED_MAINTAINER "Vazuduzurazori <zed@example.org>"
    CACHE STRING "The package's Maintainer field (name and mail address)")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZED_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "make a telephone line busy by taking the modem off hook")
# CPack puts the summary in front as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zed takes the modem on a serial line off hook (ATH1), so that callers hear a
busy line, and puts it back on hook (ATH0) when asked. It never sends while
the modem reports a carrier, so a call in progress is never cut. With --check
its exit status tells a script whether the modem answered OK.
.
zed drives a real serial device through the 8250 UART driver of its DOS
original, or, without a device, a built-in simulated PC with a Hayes-style
modem to try it on. The package holds the systemd unit zed@.service (a busy
line while the unit is active, for instance during busy hours started by
timers), a udev rule that keeps ModemManager off the lines given to zed, bash
completion, and ZED.COM for DOS.")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ZED_PACKAGING_DIR}/postinst ${ZED_PACKAGING_DIR}/prerm
    ${ZED_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
