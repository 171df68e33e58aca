# Every parameterised case carries a name and prints as something readable: a case that gtest
# can only show as "N-byte object <...>", or by its index (the first one /0), says nothing in
# ctest -N or in a failure. PROGRAMS: the test programs, separated by commas; RUNNER: the
# emulator a cross build runs them under, its words separated by commas (empty: none).
string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" runner "${RUNNER}")
set(failures "")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${runner} ${program} --gtest_list_tests OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n${program} --gtest_list_tests failed")
    continue()
  endif()
  string(REGEX MATCHALL "\n  [^\n]*(-byte object|/0  #)[^\n]*" unnamed "${listing}")
  foreach(line IN LISTS unnamed)
    string(APPEND failures "${line}")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "parameterised cases without a name or a PrintTo:${failures}")
endif()
list(LENGTH programs count)
message("every parameterised case of ${count} programs has a name and prints readably")
