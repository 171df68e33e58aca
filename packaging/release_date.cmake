# The release's date: the newest entry of debian/changelog (dpkg-parsechangelog -STimestamp),
# the one date of the package, the tarball and the zips; -DEPOCH=<seconds> gives it instead.
# Sets ZED_RELEASE_EPOCH and ZED_RELEASE_DATE (YYYY-MM-DD, UTC).
if(DEFINED EPOCH)
  set(ZED_RELEASE_EPOCH ${EPOCH})
else()
  find_program(ZED_PARSECHANGELOG dpkg-parsechangelog REQUIRED)
  execute_process(COMMAND ${ZED_PARSECHANGELOG} -l ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog
                          -STimestamp
                  OUTPUT_VARIABLE ZED_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT ZED_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no release time in seconds: '${ZED_RELEASE_EPOCH}'")
endif()
find_program(ZED_DATE date REQUIRED)
execute_process(COMMAND ${ZED_DATE} -u -d @${ZED_RELEASE_EPOCH} +%Y-%m-%d
                OUTPUT_VARIABLE ZED_RELEASE_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
