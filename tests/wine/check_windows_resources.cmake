# zed.exe's resources as wrestool (icoutils) reads them: one version resource whose file and
# product version are the project's, with a description and the licence word, and one manifest
# that runs it asInvoker on Windows 7 to 11.
#   -DEXE= -DVERSION= -DWORK_DIR= -DWRESTOOL=
if(NOT WRESTOOL)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "wrestool is missing (icoutils), and CI needs the resource checks")
  endif()
  message("SKIP: wrestool not found (icoutils): zed.exe's resources not checked")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${WRESTOOL} -l ${EXE} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "--type=[0-9]+" types "${listing}")
if(NOT types STREQUAL "--type=16;--type=24")
  message(FATAL_ERROR "zed.exe's resources are not one version and one manifest:\n${listing}")
endif()
foreach(type 16 24)
  execute_process(COMMAND ${WRESTOOL} -x --raw -t${type} -o ${WORK_DIR}/${type}.bin ${EXE}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(faults "")
# The version resource's texts are UTF-16; the fixed part holds the numbers (1.5.0.0 is the
# words 1 5 0 0, most significant pair first, each pair stored low word first).
file(STRINGS ${WORK_DIR}/16.bin texts ENCODING UTF-16LE)
string(JOIN "|" texts ${texts})
string(REPLACE "." ";" numbers ${VERSION})
list(APPEND numbers 0)
foreach(field "FileDescription|ZED: make a telephone line busy" "FileVersion|${VERSION}"
        "ProductVersion|${VERSION}" "ProductName|ZED" "OriginalFilename|zed.exe"
        "LegalCopyright|Public domain")
  string(FIND "${texts}" "${field}" at)
  if(at LESS 0)
    string(APPEND faults "no '${field}' in the version resource: ${texts}\n")
  endif()
endforeach()
file(READ ${WORK_DIR}/16.bin bytes HEX)
list(GET numbers 0 major)
list(GET numbers 1 minor)
list(GET numbers 2 patch)
list(GET numbers 3 build)
# VS_FIXEDFILEINFO: the signature 0xFEEF04BD, the structure's version, then file version MS/LS,
# product version MS/LS, each a 32-bit little-endian number.
function(word_hex value out)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${value}" 2 -1 digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits 0)
    math(EXPR length "${length} + 1")
  endwhile()
  string(SUBSTRING ${digits} 2 2 low)
  string(SUBSTRING ${digits} 0 2 high)
  set(${out} ${low}${high} PARENT_SCOPE)
endfunction()
foreach(part major minor patch build)
  word_hex(${${part}} ${part}_hex)
endforeach()
set(pair "${minor_hex}${major_hex}${build_hex}${patch_hex}")
if(NOT bytes MATCHES "bd04effe00000100${pair}${pair}")
  string(APPEND faults "the fixed file and product versions are not ${VERSION}.0\n")
endif()

file(READ ${WORK_DIR}/24.bin manifest)
foreach(words "level=\"asInvoker\"" "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}" "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")
  string(FIND "${manifest}" "${words}" at)
  if(at LESS 0)
    string(APPEND faults "the manifest lacks ${words}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message("zed.exe: version ${VERSION}.0 with its description and licence; asInvoker, Windows 7 to 11")
