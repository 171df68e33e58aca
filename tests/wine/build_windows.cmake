# Brings the Windows build up to date, as the DOS checks do theirs.
set(PRESET windows)
include(${CMAKE_CURRENT_LIST_DIR}/../dos/build_dos.cmake)
