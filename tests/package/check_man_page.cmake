# zed(1) as a reader gets it: mandoc's lint finds nothing, and man in the POSIX locale at 80
# columns gives no warning (the page has no character that locale lacks), no line wider than
# 80 columns, the indent included, and nothing but ASCII.
#   -DPAGE= -DMAN= -DMANDOC=
set(faults "")
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint ${PAGE} OUTPUT_VARIABLE out ERROR_VARIABLE err
                  RESULT_VARIABLE linted)
  if(NOT linted EQUAL 0 OR out OR err)
    string(APPEND faults "mandoc -Tlint: ${linted}\n${out}${err}")
  endif()
elseif("$ENV{CI}" STREQUAL "true")
  string(APPEND faults "mandoc is missing, and CI needs the lint\n")
endif()
if(MAN)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80
                          ${MAN} --warnings -l ${PAGE}
                  OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE read)
  if(NOT read EQUAL 0 OR warnings)
    string(APPEND faults "LC_ALL=C man -l: ${read}\n${warnings}")
  endif()
  # Bold and underline, where they come as overstrikes; then one list item a line (a
  # semicolon, bracket or backslash of the text would split or join items).
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" page "${page}")
  string(REGEX REPLACE "[][;\\]" "_" page "${page}")
  string(REPLACE "\n" ";" lines "${page}")
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER 80)
      string(APPEND faults "wider than 80 columns (${width}): ${line}\n")
    endif()
    if(line MATCHES "[^\t -~]")
      string(APPEND faults "not ASCII: ${line}\n")
    endif()
  endforeach()
elseif("$ENV{CI}" STREQUAL "true")
  string(APPEND faults "man is missing, and CI needs the page read\n")
endif()
if(NOT MAN AND NOT MANDOC)
  message("SKIP: neither man nor mandoc found: the man page is not read")
  return()
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
