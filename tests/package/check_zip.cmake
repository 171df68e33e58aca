# The DOS zip as packaging/dos_zip.cmake makes it, unpacked: exactly its four files with 8.3
# names, ZED.COM byte for byte the DOS build's, the texts with CR LF line ends only, ZED.TXT
# and ZED.LSM at most 78 columns wide, FILE_ID.DIZ at most 10 lines of at most 45 columns.
# Then the FreeDOS package as packaging/freedos_zip.cmake makes it, checked by
# check_freedos_zip.sh. Both unpacked folders stay for the DOSBox runs.
#   -DSOURCE_DIR= -DCOM= -DVERSION= -DWORK_DIR= -DZIP= -DUNZIP= -DBASH=
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT ZIP OR NOT UNZIP)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "zip or unzip is missing, and CI needs the DOS zip checks")
  endif()
  message("SKIP: zip or unzip not found: the DOS zip checks skipped")
  return()
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -DCOM=${COM} -DOUTPUT_DIR=${WORK_DIR} -DVERSION=${VERSION}
                        -P ${SOURCE_DIR}/packaging/dos_zip.cmake
                ERROR_VARIABLE made RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packaging/dos_zip.cmake failed:\n${made}")
endif()
string(STRIP "${made}" zip)
get_filename_component(zip_name ${zip} NAME)
if(NOT zip_name MATCHES "^zed[0-9]+\\.zip$" OR zip_name MATCHES "^.{13}")
  message(FATAL_ERROR "${zip_name} is no 8.3 name of the form zed<version>.zip")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                COMMAND_ERROR_IS_FATAL ANY)

file(GLOB members RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
list(SORT members)
if(NOT members STREQUAL "FILE_ID.DIZ;ZED.COM;ZED.LSM;ZED.TXT")
  message(FATAL_ERROR "${zip_name} holds ${members}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COM} ${WORK_DIR}/unpacked/ZED.COM
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "ZED.COM in ${zip_name} is not ${COM}")
endif()

set(faults "")
# Line widths and counts: the file read as hex, two digits a byte, so every byte counts.
function(check_text name columns max_lines)
  file(READ ${WORK_DIR}/unpacked/${name} hex HEX)
  string(LENGTH "${hex}" size)
  if(size EQUAL 0)
    set(faults "${faults}${name} is empty\n" PARENT_SCOPE)
    return()
  endif()
  # Every LF follows a CR, every CR comes before an LF, and the last line has its end too.
  set(lf_count 0)
  set(cr_count 0)
  set(line_count 0)
  set(width 0)
  set(widest 0)
  set(previous "")
  math(EXPR last "${size} - 2")
  foreach(at RANGE 0 ${last} 2)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    if(byte STREQUAL "0a")
      math(EXPR lf_count "${lf_count} + 1")
      if(previous STREQUAL "0d")
        math(EXPR line_count "${line_count} + 1")
      endif()
      if(width GREATER widest)
        set(widest ${width})
      endif()
      set(width 0)
    elseif(byte STREQUAL "0d")
      math(EXPR cr_count "${cr_count} + 1")
    else()
      math(EXPR width "${width} + 1")
    endif()
    set(previous ${byte})
  endforeach()
  if(NOT lf_count EQUAL line_count OR NOT cr_count EQUAL line_count)
    string(APPEND faults "${name}: ${lf_count} LF and ${cr_count} CR for ${line_count} CR LF\n")
  endif()
  if(NOT previous STREQUAL "0a")
    string(APPEND faults "${name}: the last line has no CR LF\n")
  endif()
  if(widest GREATER columns)
    string(APPEND faults "${name}: a line of ${widest} columns (at most ${columns})\n")
  endif()
  if(max_lines AND line_count GREATER max_lines)
    string(APPEND faults "${name}: ${line_count} lines (at most ${max_lines})\n")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()
check_text(ZED.TXT 78 0)
check_text(ZED.LSM 78 0)
check_text(FILE_ID.DIZ 45 10)

file(READ ${WORK_DIR}/unpacked/ZED.LSM lsm)
foreach(field "^Begin4\r?\n" "\nTitle: +ZED\r?\n" "\nVersion: +${VERSION}\r?\n"
              "\nEntered-date: +[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\r?\n"
              "\nPrimary-site: [^\n]*${zip_name}" "\nEnd\r?\n$")
  if(NOT lsm MATCHES "${field}")
    string(APPEND faults "ZED.LSM lacks ${field}\n")
  endif()
endforeach()
file(READ ${WORK_DIR}/unpacked/ZED.TXT txt)
foreach(message "Offhook command sent." "Onhook command sent."
                "Carrier detected -- no command sent!" "ZED needs a 386 or later."
                "ZED needs 12 KiB of free memory." " Calling syntax:   ZED <PORT> <IRQ> <X>" "&D2"
                "No UART answers at port 3E8 -- no command sent!"
                "Port 040 is on the PC's system board: no serial card sits there."
                "Port 3F9 would fall on the registers of the UART at 3F8." "IRQ 1 is the keyboard's line."
                "@")
  string(FIND "${txt}" "${message}" found)
  if(message STREQUAL "@")
    if(NOT found EQUAL -1)
      string(APPEND faults "ZED.TXT holds an unreplaced @VARIABLE@\n")
    endif()
  elseif(found EQUAL -1)
    string(APPEND faults "ZED.TXT does not mention \"${message}\"\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "${zip_name}: ZED.COM as built, texts with CR LF within their widths")

# The FreeDOS package, with a SOURCES.ZIP of the files that build ZED.COM (scripts/package
# puts the whole tree there).
set(freedos ${WORK_DIR}/freedos)
file(MAKE_DIRECTORY ${freedos}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${freedos}/SOURCES.ZIP --format=zip
                        CMakeLists.txt CMakePresets.json cmake app serial platform
                WORKING_DIRECTORY ${SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -DCOM=${COM} -DSOURCES_ZIP=${freedos}/SOURCES.ZIP
                        -DOUTPUT_DIR=${freedos} -DVERSION=${VERSION}
                        -P ${SOURCE_DIR}/packaging/freedos_zip.cmake
                ERROR_VARIABLE made RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packaging/freedos_zip.cmake failed:\n${made}")
endif()
execute_process(COMMAND ${BASH} ${CMAKE_CURRENT_LIST_DIR}/check_freedos_zip.sh ${freedos}/zed.zip
                        ${COM}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the FreeDOS package fails its checks")
endif()
execute_process(COMMAND ${UNZIP} -q ${freedos}/zed.zip -d ${freedos}/unpacked
                COMMAND_ERROR_IS_FATAL ANY)
