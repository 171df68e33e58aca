# The FreeDOS package: zed.zip in FreeDOS's package layout, for FDNPKG, FDIMPLES or a plain
# unzip at the root of a drive:
#   APPINFO/ZED.LSM        the package's description (FreeDOS's LSM fields)
#   BIN/ZED.COM            the program, byte for byte the one given
#   DOC/ZED/ZED.TXT        the manual, as in the DOS zip
#   SOURCE/ZED/SOURCES.ZIP the source tree that builds it
# 8.3 names only, every member deflated, the texts with CR LF, every time the release's.
#   cmake -DCOM=ZED.COM -DSOURCES_ZIP=SOURCES.ZIP -DOUTPUT_DIR=dist -DVERSION=1.5.0
#         [-DEPOCH=<seconds>] -P packaging/freedos_zip.cmake
# Prints the zip's path as its last line.
cmake_minimum_required(VERSION 3.25)
foreach(var COM SOURCES_ZIP OUTPUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "freedos_zip.cmake needs -D${var}=...")
  endif()
endforeach()
foreach(file ${COM} ${SOURCES_ZIP})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing")
  endif()
endforeach()
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
set(here ${CMAKE_CURRENT_LIST_DIR})
include(${here}/release_date.cmake)

include(${here}/dos_version.cmake)

set(stage ${OUTPUT_DIR}/freedos_zip_files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/APPINFO ${stage}/BIN ${stage}/DOC/ZED ${stage}/SOURCE/ZED)
file(COPY_FILE ${COM} ${stage}/BIN/ZED.COM)
file(COPY_FILE ${SOURCES_ZIP} ${stage}/SOURCE/ZED/SOURCES.ZIP)
configure_file(${here}/freedos/ZED.LSM ${stage}/APPINFO/ZED.LSM @ONLY NEWLINE_STYLE DOS)
configure_file(${here}/ZED.TXT ${stage}/DOC/ZED/ZED.TXT @ONLY NEWLINE_STYLE DOS)

# In this order, the package's description first. zip stores a member that deflating would
# not shrink; SOURCES.ZIP holds its files stored, so that here it deflates too.
set(members APPINFO/ZED.LSM BIN/ZED.COM DOC/ZED/ZED.TXT SOURCE/ZED/SOURCES.ZIP)
execute_process(COMMAND ${TOUCH} -d @${ZED_RELEASE_EPOCH} ${members}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
set(zip ${OUTPUT_DIR}/zed.zip)
file(REMOVE ${zip})
# -D: no folder entries (unzip makes the folders), -X -k: no Unix extras, DOS attributes.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -q -X -k -D -9 -Z deflate ${zip}
                        ${members}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(${zip})
