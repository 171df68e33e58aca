# One licence word wherever the release names its licence: the driver's identification text
# (in zed and zed.exe), zed --version, the manuals, the LSM files, FILE_ID.DIZ and, where the
# tree has it, debian/copyright all say public domain, and none claims a copyright.
#   -DSOURCE_DIR= -DZED=<the built zed>
set(texts
    serial/ident.cpp
    platform/program/options.cpp
    packaging/ZED.TXT
    packaging/zed-windows.txt
    packaging/ZED.LSM
    packaging/freedos/ZED.LSM
    packaging/FILE_ID.DIZ)
# The upstream tarball holds no debian/.
if(EXISTS ${SOURCE_DIR}/debian/copyright)
  list(APPEND texts debian/copyright)
endif()
set(faults "")
foreach(text ${texts})
  file(READ ${SOURCE_DIR}/${text} body)
  # Lines wrap: any blanks between the words.
  string(REGEX REPLACE "[ \t\r\n]+" " " body "${body}")
  string(TOLOWER "${body}" body)
  if(NOT body MATCHES "public domain")
    string(APPEND faults "${text} does not say public domain\n")
  endif()
  if(body MATCHES "copyright \\(c\\)|\\(c\\) [0-9][0-9][0-9][0-9]")
    string(APPEND faults "${text} claims a copyright\n")
  endif()
endforeach()
execute_process(COMMAND ${ZED} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "Public domain: no copyright")
  string(APPEND faults "zed --version says: ${version}\n")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
list(LENGTH texts count)
message("public domain in ${count} texts and zed --version, no copyright claimed")
