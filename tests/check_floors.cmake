# Fails when an include runs back up a floor. Each room (folder) stands on a floor; a source may
# include its own room and rooms on lower floors only. Rooms on one floor do not include each
# other. The core's seams (platform/*.h) are the ground floor.
# Lowest first; rooms on one floor are joined with "|".
set(floors
    "platform/seams"
    "serial"
    "app"
    "platform/host|platform/dos"
    "platform/host/posix|platform/host/windows"
    "platform/line"
    "platform/sim|platform/terminal"
    "platform/device"
    "platform/program"
    "platform/posix|platform/windows")

# The room a path lies in: its folder (the host's OS primitives are rooms of their own), or the
# seams for a header straight under platform/.
function(room_of path out)
  if(path MATCHES "^platform/[^/]+\\.h$")
    set(${out} "platform/seams" PARENT_SCOPE)
  elseif(path MATCHES "^(platform/host/(posix|windows))/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^(platform/[^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

list(LENGTH floors count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET floors ${i} floor)
  string(REPLACE "|" ";" rooms "${floor}")
  foreach(room ${rooms})
    string(MAKE_C_IDENTIFIER "${room}" key)
    set(floor_${key} ${i})
  endforeach()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h
     ${SOURCE_DIR}/serial/*.cpp ${SOURCE_DIR}/serial/*.h
     ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
set(complaints "")
foreach(source ${sources})
  room_of("${source}" room)
  string(MAKE_C_IDENTIFIER "${room}" key)
  if(NOT DEFINED floor_${key})
    string(APPEND complaints "${source}: its room ${room} is on no floor\n")
    continue()
  endif()
  set(here ${floor_${key}})
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" target "${line}")
    room_of("${target}" to)
    if(to STREQUAL room)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${to}" to_key)
    if(NOT DEFINED floor_${to_key})
      string(APPEND complaints "${source}: includes ${target}, in no room\n")
    elseif(NOT floor_${to_key} LESS here)
      string(APPEND complaints "${source} (${room}) includes ${target} (${to}): not a lower floor\n")
    endif()
  endforeach()
endforeach()
if(complaints)
  message(FATAL_ERROR "Includes that run up or across a floor:\n${complaints}")
endif()
list(LENGTH sources n)
message(STATUS "${n} sources, every include on its own floor or below")
