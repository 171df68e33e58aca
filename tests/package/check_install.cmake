# cmake --install into a DESTDIR of its own holds every file the package ships, each readable:
# the program runs, the man page is a gzip file man reads, the unit starts
# the installed program. The systemd units of this machine go into the same root, so that the
# unit checks find what zed@.service refers to (sysinit.target, serial-getty@.service).
# ZED.COM among them where the build installs one (ZED_DOS_COM names a file that is there).
#   -DBUILD_DIR= -DROOT= [-DMAN=man] [-DDOS_COM=ZED.COM]
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT} ${CMAKE_COMMAND} --install ${BUILD_DIR}
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} failed")
endif()

file(STRINGS ${BUILD_DIR}/CMakeCache.txt prefix_line REGEX "^CMAKE_INSTALL_PREFIX:")
string(REGEX REPLACE "^[^=]*=" "" prefix "${prefix_line}")
set(top ${ROOT}${prefix})
set(expected
    bin/zed
    share/man/man1/zed.1.gz
    lib/systemd/system/zed@.service
    lib/systemd/system/zed-busy@.service
    lib/systemd/system/zed-busy@.timer
    lib/systemd/system/zed-free@.service
    lib/systemd/system/zed-free@.timer
    libexec/zed/busy-hours
    lib/udev/rules.d/75-zed.rules
    share/bash-completion/completions/zed)
if(DOS_COM AND EXISTS ${DOS_COM})
  list(APPEND expected share/zed/dos/ZED.COM)
endif()
set(faults "")
foreach(file ${expected})
  if(NOT EXISTS ${top}/${file})
    string(APPEND faults "missing: ${prefix}/${file}\n")
  endif()
endforeach()
file(GLOB_RECURSE installed_files LIST_DIRECTORIES false RELATIVE ${top} ${ROOT}/*)
foreach(file ${installed_files})
  list(FIND expected ${file} known)
  if(known EQUAL -1)
    string(APPEND faults "not in the list of shipped files: ${file}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()

execute_process(COMMAND ${top}/bin/zed --version OUTPUT_VARIABLE version RESULT_VARIABLE ran)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^zed ")
  message(FATAL_ERROR "the installed zed --version gave ${ran}: ${version}")
endif()
foreach(gz share/man/man1/zed.1.gz)
  execute_process(COMMAND gzip -t ${top}/${gz} RESULT_VARIABLE intact)
  if(NOT intact EQUAL 0)
    message(FATAL_ERROR "${gz} is no intact gzip file")
  endif()
endforeach()
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 LC_ALL=C.UTF-8
                          ${MAN} --warnings -l ${top}/share/man/man1/zed.1.gz
                  OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE read)
  if(NOT read EQUAL 0 OR warnings OR NOT page MATCHES "zed - take a modem off hook")
    message(FATAL_ERROR "man -l on the installed page: ${read}\n${warnings}")
  endif()
endif()

file(READ ${top}/lib/systemd/system/zed@.service unit)
if(NOT unit MATCHES "\nExecStart=${prefix}/bin/zed --check --keep-dtr --device /dev/%I COM1\n")
  message(FATAL_ERROR "zed@.service does not start ${prefix}/bin/zed --check --keep-dtr")
endif()
foreach(unit zed-busy@.service zed-free@.service)
  file(READ ${top}/lib/systemd/system/${unit} text)
  if(NOT text MATCHES "\nExecCondition=${prefix}/libexec/zed/busy-hours ")
    message(FATAL_ERROR "${unit} does not run ${prefix}/libexec/zed/busy-hours")
  endif()
endforeach()

# The udev rule only matches the mark (==) and only sets ModemManager's key: a mark assigned
# by mistake (=) would keep ModemManager off every serial line.
file(STRINGS ${top}/lib/udev/rules.d/75-zed.rules rules REGEX "^[^#]")
foreach(rule ${rules})
  if(NOT rule MATCHES "ENV{ZED_LINE}==\"1\"")
    message(FATAL_ERROR "75-zed.rules: a rule that does not match ZED_LINE==1: ${rule}")
  endif()
  string(REGEX MATCHALL "[A-Z_]+({[A-Za-z_]+})?[+:]?=[^=]" assignments "${rule}")
  if(NOT assignments STREQUAL "ENV{ID_MM_DEVICE_IGNORE}=\"")
    message(FATAL_ERROR "75-zed.rules: a rule that sets more than ID_MM_DEVICE_IGNORE: ${rule}")
  endif()
endforeach()
if(NOT rules)
  message(FATAL_ERROR "75-zed.rules holds no rule")
endif()

foreach(units /usr/lib/systemd/system /lib/systemd/system)
  if(IS_DIRECTORY ${units})
    file(MAKE_DIRECTORY ${ROOT}/usr/lib/systemd/system)
    execute_process(COMMAND cp -an ${units}/. ${ROOT}/usr/lib/systemd/system/)
    break()
  endif()
endforeach()
message(STATUS "${ROOT}${prefix} holds every shipped file")
