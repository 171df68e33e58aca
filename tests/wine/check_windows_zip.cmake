# The Windows zip as packaging/windows_zip.cmake makes it, unpacked: exactly zed.exe, byte for
# byte the Windows build's, and zed.txt with CR LF line ends only, at most 78 columns wide,
# naming the exit statuses.
#   -DSOURCE_DIR= -DEXE= -DVERSION= -DWORK_DIR= -DZIP=
file(REMOVE_RECURSE ${WORK_DIR})
if(NOT ZIP)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "zip is missing, and CI needs the Windows zip checks")
  endif()
  message("SKIP: zip not found: the Windows zip checks skipped")
  return()
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
execute_process(COMMAND ${CMAKE_COMMAND} -DEXE=${EXE} -DOUTPUT_DIR=${WORK_DIR} -DVERSION=${VERSION}
                        -P ${SOURCE_DIR}/packaging/windows_zip.cmake
                ERROR_VARIABLE made RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "packaging/windows_zip.cmake failed:\n${made}")
endif()
string(STRIP "${made}" zip)
get_filename_component(zip_name ${zip} NAME)
if(NOT zip_name STREQUAL "zed-${VERSION}-win64.zip")
  message(FATAL_ERROR "the Windows zip is named ${zip_name}")
endif()

# The same bytes from another builder's surroundings: umask 0002, whose linker leaves zed.exe
# group-writable (0775), the POSIX locale, another time zone.
set(other ${WORK_DIR}/umask_0002)
file(MAKE_DIRECTORY ${other})
file(COPY_FILE ${EXE} ${other}/built.exe)
file(CHMOD ${other}/built.exe PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_WRITE GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND sh -c "umask 0002 && exec \"$0\" \"$@\"" ${CMAKE_COMMAND} -E env
                        LC_ALL=POSIX TZ=ZST-14 ${CMAKE_COMMAND} -DEXE=${other}/built.exe
                        -DOUTPUT_DIR=${other} -DVERSION=${VERSION}
                        -P ${SOURCE_DIR}/packaging/windows_zip.cmake
                OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${zip} ${other}/${zip_name}
                RESULT_VARIABLE differs)
if(differs)
  execute_process(COMMAND zipinfo ${zip} OUTPUT_VARIABLE one)
  execute_process(COMMAND zipinfo ${other}/${zip_name} OUTPUT_VARIABLE two)
  message(FATAL_ERROR "${zip_name} from a build under umask 0002 differs:\n${one}\n${two}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${WORK_DIR}/unpacked
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB members RELATIVE ${WORK_DIR}/unpacked ${WORK_DIR}/unpacked/*)
list(SORT members)
if(NOT members STREQUAL "zed.exe;zed.txt")
  message(FATAL_ERROR "${zip_name} holds ${members}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXE} ${WORK_DIR}/unpacked/zed.exe
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "zed.exe in ${zip_name} is not ${EXE}")
endif()

# Byte by byte (a text read drops the CRs): every LF has its CR and no CR stands alone.
file(READ ${WORK_DIR}/unpacked/zed.txt bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" " \\1" bytes "${bytes}")
string(REPLACE " 0d 0a" "" bytes "${bytes}")
if(bytes MATCHES " 0[ad]")
  message(FATAL_ERROR "zed.txt has a line end that is not CR LF")
endif()
file(READ ${WORK_DIR}/unpacked/zed.txt text)
string(REPLACE ";" "," text "${text}")
string(REPLACE "\n" ";" lines "${text}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" width)
  if(width GREATER 78)
    message(FATAL_ERROR "zed.txt: a line of ${width} columns (at most 78): ${line}")
  endif()
endforeach()
foreach(words "zed.exe --device COM3 COM1" "Exit statuses" "ZED ${VERSION} for Windows")
  string(FIND "${text}" "${words}" at)
  if(at LESS 0)
    message(FATAL_ERROR "zed.txt does not say '${words}'")
  endif()
endforeach()
