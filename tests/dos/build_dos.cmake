# Brings the DOS build up to date (configuring it first when it is not there yet), so the checks
# see ZED.COM as the present sources make it.
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset dos WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "cmake --preset dos failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the DOS build in ${BUILD_DIR} failed")
endif()
