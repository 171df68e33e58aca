# Fails when a C++ source under FOLDERS (a list, below SOURCE_DIR) is not as clang-format
# (config .clang-format) leaves it. The tree is checked in a few parts that run side by side.
set(sources)
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE found ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
if(NOT sources)
  message(FATAL_ERROR "no sources under ${FOLDERS}")
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE result ERROR_VARIABLE complaints)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Not formatted (run clang-format -i on these):\n${complaints}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources formatted")
