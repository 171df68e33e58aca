# Fails when an include runs back up a floor, when an OS's header is included outside that OS's
# rooms, or when a namespace is not its room's.
#
# Floors: an include runs back up a floor. Each room (folder) stands on a floor; a source may
# include its own room and rooms on lower floors only. Rooms on one floor do not include each
# other. The core's seams (platform/*.h) are the ground floor.
cmake_policy(SET CMP0057 NEW)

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

# OS headers: every room is free of any OS but the programs' and the host primitives' own.
set(posix_headers "^(unistd|termios|signal|fcntl|poll|pthread|dirent|strings)\\.h$|^sys/")
set(posix_rooms "platform/posix;platform/host/posix")
set(windows_headers "^(windows|io)\\.h$")
set(windows_rooms "platform/windows;platform/host/windows")
# The Windows C runtime has an <fcntl.h> of its own (the _O_ flags of _open_osfhandle).
set(windows_runtime_headers "^fcntl\\.h$")
foreach(source ${sources})
  room_of("${source}" room)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include <")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include <([^>]+)>.*" "\\1" header "${line}")
    string(TOLOWER "${header}" header)
    if(header MATCHES "${windows_runtime_headers}" AND room IN_LIST windows_rooms)
      continue()
    endif()
    if(header MATCHES "${posix_headers}" AND NOT room IN_LIST posix_rooms)
      string(APPEND complaints "${source}: <${header}> outside the POSIX rooms\n")
    elseif(header MATCHES "${windows_headers}" AND NOT room IN_LIST windows_rooms)
      string(APPEND complaints "${source}: <${header}> outside the Windows rooms\n")
    endif()
  endforeach()
endforeach()
if(complaints)
  message(FATAL_ERROR "OS headers outside their OS's rooms:\n${complaints}")
endif()

# Namespaces: a room's code is in its room's namespace, platform/X in zed::X (platform/host/posix
# in zed::host::posix), or in one nested inside it (zed::host::ascii, zed::sim::i8259). The core
# (app, serial) and the seams are zed, with the driver's own zed::uart, zed::pic and zed::flow;
# the homes that define the seams (zed::port_in, ...) do it in zed.
function(namespace_of_room room out)
  if(room MATCHES "^(app|serial|platform/seams)$")
    set(${out} "zed" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "^platform/" "zed::" name "${room}")
    string(REPLACE "/" "::" name "${name}")
    set(${out} "${name}" PARENT_SCOPE)
  endif()
endfunction()
set(core_namespaces "zed::uart;zed::pic;zed::flow")
set(seam_homes "platform/host;platform/dos")
foreach(source ${sources})
  room_of("${source}" room)
  namespace_of_room("${room}" own)
  # Column 0 only: a named namespace there opens at file scope, or (not starting with zed) just
  # inside the one opened last.
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^namespace [A-Za-z_][A-Za-z0-9_:]* {")
  set(outer "")
  foreach(line ${lines})
    string(REGEX REPLACE "^namespace ([A-Za-z0-9_:]+) {.*" "\\1" name "${line}")
    if(name MATCHES "^zed(::|$)")
      set(outer "${name}")
    elseif(outer)
      set(name "${outer}::${name}")
    endif()
    if(name STREQUAL own OR name MATCHES "^${own}::")
      continue()
    endif()
    if(own STREQUAL "zed" AND name IN_LIST core_namespaces)
      continue()
    endif()
    if(name STREQUAL "zed" AND room IN_LIST seam_homes)
      continue()
    endif()
    string(APPEND complaints "${source} (${room}): namespace ${name}, not ${own}\n")
  endforeach()
endforeach()
if(complaints)
  message(FATAL_ERROR "Namespaces that are not their room's:\n${complaints}")
endif()

list(LENGTH sources n)
message(STATUS "${n} sources, every include on its own floor or below, every OS header in its "
               "OS's rooms, every namespace its room's")
