# The DOS release: zed<ver>.zip with ZED.COM (the dos preset's file, byte for byte), ZED.TXT,
# ZED.LSM and FILE_ID.DIZ, the texts with DOS line ends.
#   cmake -DCOM=build/dos/ZED.COM -DOUTPUT_DIR=dist -DVERSION=1.5.0 [-DEPOCH=<seconds>]
#         -P packaging/dos_zip.cmake
# Prints the zip's path as its last line.
cmake_minimum_required(VERSION 3.25)
foreach(var COM OUTPUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "dos_zip.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${COM})
  message(FATAL_ERROR "${COM} is missing: cmake --preset dos && cmake --build --preset dos")
endif()
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
set(here ${CMAKE_CURRENT_LIST_DIR})

# 1.5.0 is ZED 1.5 in zed150.zip: an 8.3 name.
include(${here}/dos_version.cmake)
set(ZED_DOS_ZIP zed${ZED_VERSION_MAJOR}${ZED_VERSION_MINOR}${ZED_VERSION_PATCH}.zip)
string(LENGTH ${ZED_DOS_ZIP} length)
if(length GREATER 12)
  message(FATAL_ERROR "${ZED_DOS_ZIP} is no 8.3 name")
endif()

include(${here}/release_date.cmake)

set(stage ${OUTPUT_DIR}/dos_zip_files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY_FILE ${COM} ${stage}/ZED.COM)
foreach(text ZED.TXT ZED.LSM FILE_ID.DIZ)
  configure_file(${here}/${text} ${stage}/${text} @ONLY NEWLINE_STYLE DOS)
endforeach()

# width limits: ZED.TXT for an 80-column screen, FILE_ID.DIZ for a BBS file list.
function(check_text file columns max_lines)
  file(READ ${stage}/${file} text)
  # One list element a line; a semicolon would split a line.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(LENGTH lines count)
  if(max_lines AND count GREATER max_lines)
    message(FATAL_ERROR "${file} has ${count} lines, more than ${max_lines}")
  endif()
  foreach(line IN LISTS lines)
    string(LENGTH "${line}" width)
    if(width GREATER columns)
      message(FATAL_ERROR "${file}: a line of ${width} columns (at most ${columns}): ${line}")
    endif()
  endforeach()
endfunction()
check_text(ZED.TXT 78 0)
check_text(ZED.LSM 78 0)
check_text(FILE_ID.DIZ 45 10)

# Every file dated to the release, zip's times in UTC, no Unix extras, DOS attributes (-k, as
# if made on DOS): the same sources give the same zip.
set(members ZED.COM ZED.TXT ZED.LSM FILE_ID.DIZ)
execute_process(COMMAND ${TOUCH} -d @${ZED_RELEASE_EPOCH} ${members}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT_DIR}/${ZED_DOS_ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -q -X -k -9 ${OUTPUT_DIR}/${ZED_DOS_ZIP}
                        ${members}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(${OUTPUT_DIR}/${ZED_DOS_ZIP})
