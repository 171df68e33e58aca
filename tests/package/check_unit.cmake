# The shipped units as systemd reads them, in the root the install test left (PID 1 need not be
# systemd): systemd-analyze verify of zed@.service and the busy hours' units for a plain and a
# by-id instance, and the offline security review of zed@.service against a threshold.
#   -DROOT= -DSYSTEMD_ANALYZE=
if(NOT SYSTEMD_ANALYZE)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "systemd-analyze is missing, and CI needs the unit checks")
  endif()
  message("SKIP: systemd-analyze not found: unit checks skipped")
  return()
endif()

# The units' shell lines run /bin/sh, which the root must hold (dash behind the link).
file(MAKE_DIRECTORY ${ROOT}/bin)
file(COPY /bin/sh DESTINATION ${ROOT}/bin FOLLOW_SYMLINK_CHAIN)
# A device below /dev with slashes: the instance is its path below /dev, escaped.
get_filename_component(systemd_bin ${SYSTEMD_ANALYZE} DIRECTORY)
find_program(SYSTEMD_ESCAPE systemd-escape HINTS ${systemd_bin} REQUIRED)
execute_process(COMMAND ${SYSTEMD_ESCAPE} serial/by-id/usb-FTDI_FT232R_A10KXYZ1-if00-port0
                OUTPUT_VARIABLE by_id OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT by_id STREQUAL "serial-by\\x2did-usb\\x2dFTDI_FT232R_A10KXYZ1\\x2dif00\\x2dport0")
  message(FATAL_ERROR "systemd-escape serial/by-id/usb-FTDI_...: ${by_id}")
endif()
foreach(instance ttyUSB0 ${by_id})
  set(units zed@${instance}.service zed-busy@${instance}.timer zed-busy@${instance}.service
            zed-free@${instance}.timer zed-free@${instance}.service)
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no --root=${ROOT} ${units}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE verified)
  if(NOT verified EQUAL 0 OR out OR err)
    message(FATAL_ERROR "systemd-analyze verify ${units}: ${verified}\n${out}${err}")
  endif()
endforeach()

# The threshold counts in tenths of the printed level: 10 is 1.0, well inside "SAFE".
execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --root=${ROOT} --threshold=10
                        --no-pager zed@ttyUSB0.service
                OUTPUT_VARIABLE review ERROR_VARIABLE err RESULT_VARIABLE reviewed)
string(REGEX MATCH "Overall exposure level for [^:]*: [0-9.]+ [A-Z]+" verdict "${review}")
if(NOT reviewed EQUAL 0 OR NOT verdict)
  message(FATAL_ERROR "systemd-analyze security zed@ttyUSB0.service: ${reviewed}\n${review}${err}")
endif()
message(STATUS "${verdict}")
