# zed@.service as systemd reads it, in the root the install test left (PID 1 need not be
# systemd): systemd-analyze verify for a plain and an escaped instance, and the offline
# security review against a threshold.   -DROOT= -DSYSTEMD_ANALYZE=
if(NOT SYSTEMD_ANALYZE)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "systemd-analyze is missing, and CI needs the unit checks")
  endif()
  message("SKIP: systemd-analyze not found: unit checks skipped")
  return()
endif()

foreach(instance ttyUSB0 "serial-by\\x2did-usb\\x2dFTDI_FT232R_A10KXYZ1-if00-port0")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no --root=${ROOT} zed@${instance}.service
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE verified)
  if(NOT verified EQUAL 0 OR out OR err)
    message(FATAL_ERROR "systemd-analyze verify zed@${instance}.service: ${verified}\n${out}${err}")
  endif()
endforeach()

# The threshold counts in tenths of the printed level: 15 is 1.5, well inside "SAFE".
execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --root=${ROOT} --threshold=15
                        --no-pager zed@ttyUSB0.service
                OUTPUT_VARIABLE review ERROR_VARIABLE err RESULT_VARIABLE reviewed)
string(REGEX MATCH "Overall exposure level for [^:]*: [0-9.]+ [A-Z]+" verdict "${review}")
if(NOT reviewed EQUAL 0 OR NOT verdict)
  message(FATAL_ERROR "systemd-analyze security zed@ttyUSB0.service: ${reviewed}\n${review}${err}")
endif()
message(STATUS "${verdict}")
