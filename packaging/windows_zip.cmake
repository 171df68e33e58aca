# The Windows release: zed-<version>-win64.zip with zed.exe (the windows preset's file) and
# zed.txt, how to call it, its messages and exit statuses, with Windows line ends; both dated
# to the release (release_date.cmake) with fixed modes, so the same files give the same zip
# whatever the builder's umask, time zone and locale.
#   cmake -DEXE=build/windows/zed.exe -DOUTPUT_DIR=dist -DVERSION=1.5.0 [-DEPOCH=<seconds>] \
#         -P packaging/windows_zip.cmake
# Prints the zip's path as its last line.
cmake_minimum_required(VERSION 3.25)
foreach(var EXE OUTPUT_DIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "windows_zip.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${EXE})
  message(FATAL_ERROR "${EXE} is missing: cmake --preset windows && cmake --build --preset windows")
endif()
find_program(ZIP zip REQUIRED)
find_program(TOUCH touch REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/release_date.cmake)
set(PROJECT_VERSION ${VERSION})
set(zip_name zed-${VERSION}-win64.zip)

set(stage ${OUTPUT_DIR}/windows_zip_files)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY_FILE ${EXE} ${stage}/zed.exe)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zed-windows.txt ${stage}/zed.txt @ONLY NEWLINE_STYLE DOS)
# zip keeps each file's Unix mode, which the builder's umask would give: fixed ones instead.
file(CHMOD ${stage}/zed.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD ${stage}/zed.txt PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND ${TOUCH} -d @${ZED_RELEASE_EPOCH} zed.exe zed.txt
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT_DIR}/${zip_name})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${ZIP} -q -X -9 ${OUTPUT_DIR}/${zip_name}
                        zed.exe zed.txt
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(${OUTPUT_DIR}/${zip_name})
