# Compiles every core source (app/, serial/) with the DOS flags and fails when an object needs
# anything from the compiler's runtime (__udivdi3, __muldf3, ...): a 64-bit division or a stray
# double would then fail here first, not in the DOS build.
file(GLOB sources ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/serial/*.cpp)
file(MAKE_DIRECTORY ${WORK_DIR})
# -fno-pic as in the DOS build: Debian's default PIE code cannot be assembled for 16 bits.
set(flags -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -mno-80387 -fno-pic
          -std=c++20 -Os -I${SOURCE_DIR})
set(failures "")
foreach(source IN LISTS sources)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(folder ${source} DIRECTORY)
  get_filename_component(folder ${folder} NAME)
  set(object ${WORK_DIR}/${folder}_${name}.o)
  execute_process(COMMAND ${CXX} ${flags} -c ${source} -o ${object}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND failures "\n${folder}/${name}.cpp does not compile with the DOS flags:\n${errors}")
    continue()
  endif()
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE undefined)
  string(REGEX MATCHALL "U __[A-Za-z0-9_]*" runtime "${undefined}")
  if(runtime)
    string(REPLACE "U " "" runtime "${runtime}")
    string(APPEND failures "\n${folder}/${name}.cpp needs the compiler's runtime: ${runtime}")
  endif()
endforeach()
list(LENGTH sources count)
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message("${count} core sources compile with the DOS flags and need no runtime routine")
