# Brings the DOS build (or the build of -DPRESET=) up to date, configuring it first when it is
# not there yet, so the checks see ZED.COM (or zed.exe) as the present sources make it.
if(NOT PRESET)
  set(PRESET dos)
endif()
if(NOT EXISTS ${BUILD_DIR}/CMakeCache.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} WORKING_DIRECTORY ${SOURCE_DIR}
                  RESULT_VARIABLE configured)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "cmake --preset ${PRESET} failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the ${PRESET} build in ${BUILD_DIR} failed")
endif()
