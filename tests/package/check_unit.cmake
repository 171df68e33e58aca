# zed@.service as systemd reads it, in the root the install test left (PID 1 need not be
# systemd): systemd-analyze verify for a plain and an escaped instance, the busy-hours timers
# as the README shows them, and the offline security review against a threshold.
#   -DROOT= -DSYSTEMD_ANALYZE= -DREADME=
if(NOT SYSTEMD_ANALYZE)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "systemd-analyze is missing, and CI needs the unit checks")
  endif()
  message("SKIP: systemd-analyze not found: unit checks skipped")
  return()
endif()

# The unit's shell lines run /bin/sh, which the root must hold (dash behind the link).
file(MAKE_DIRECTORY ${ROOT}/bin)
file(COPY /bin/sh DESTINATION ${ROOT}/bin FOLLOW_SYMLINK_CHAIN)
foreach(instance ttyUSB0 "serial-by\\x2did-usb\\x2dFTDI_FT232R_A10KXYZ1-if00-port0")
  execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no --root=${ROOT} zed@${instance}.service
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE verified)
  if(NOT verified EQUAL 0 OR out OR err)
    message(FATAL_ERROR "systemd-analyze verify zed@${instance}.service: ${verified}\n${out}${err}")
  endif()
endforeach()

# The README's busy-hours units: each indented block that starts with "# NAME" of a unit.
file(STRINGS ${README} lines)
set(unit "")
set(units "")
foreach(line IN LISTS lines)
  if(line MATCHES "^    # (zed-[a-z]+@\\.(timer|service))$")
    set(unit ${CMAKE_MATCH_1})
    list(APPEND units ${unit})
    file(WRITE ${ROOT}/etc/systemd/system/${unit} "")
  elseif(unit AND line MATCHES "^    (.*)$")
    file(APPEND ${ROOT}/etc/systemd/system/${unit} "${CMAKE_MATCH_1}\n")
  elseif(unit AND NOT line STREQUAL "")
    set(unit "")
  endif()
endforeach()
if(NOT units STREQUAL "zed-busy@.timer;zed-free@.service;zed-free@.timer")
  message(FATAL_ERROR "the README's busy-hours units are ${units}")
endif()
# zed-free@.service runs /bin/true, which the root must hold.
file(COPY /bin/true DESTINATION ${ROOT}/bin)
execute_process(COMMAND ${SYSTEMD_ANALYZE} verify --man=no --root=${ROOT} zed-busy@ttyUSB0.timer
                        zed-free@ttyUSB0.timer zed-free@ttyUSB0.service
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE verified)
if(NOT verified EQUAL 0 OR out OR err)
  message(FATAL_ERROR "systemd-analyze verify of the README's busy-hours units: ${verified}\n"
                      "${out}${err}")
endif()

# The threshold counts in tenths of the printed level: 10 is 1.0, well inside "SAFE".
execute_process(COMMAND ${SYSTEMD_ANALYZE} security --offline=yes --root=${ROOT} --threshold=10
                        --no-pager zed@ttyUSB0.service
                OUTPUT_VARIABLE review ERROR_VARIABLE err RESULT_VARIABLE reviewed)
string(REGEX MATCH "Overall exposure level for [^:]*: [0-9.]+ [A-Z]+" verdict "${review}")
if(NOT reviewed EQUAL 0 OR NOT verdict)
  message(FATAL_ERROR "systemd-analyze security zed@ttyUSB0.service: ${reviewed}\n${review}${err}")
endif()
message(STATUS "${verdict}")
