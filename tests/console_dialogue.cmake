# The typical dialogue on a Windows console: the reply 4 from a file, then the space bar pressed
# at the console, which the launcher injects once the key wait holds the console; floyd must end
# with 32. Run by ctest with -DLAUNCHER= and -DFLOYD= (FLOYD_UNDER_TEST, when set, is tested
# instead of FLOYD).
if(DEFINED ENV{FLOYD_UNDER_TEST} AND NOT "$ENV{FLOYD_UNDER_TEST}" STREQUAL "")
    set(FLOYD "$ENV{FLOYD_UNDER_TEST}")
endif()
set(reply ${CMAKE_CURRENT_BINARY_DIR}/console_dialogue_reply.txt)
file(WRITE ${reply} "4\n")
execute_process(COMMAND ${LAUNCHER} ${FLOYD} stdin=${reply} start raw down:20:20 up:20:20 exit
                OUTPUT_VARIABLE said ERROR_VARIABLE complained RESULT_VARIABLE result)
message("launcher: ${said}${complained}")
if(NOT result EQUAL 0 OR NOT said MATCHES "exit=0x20\n")
    message(FATAL_ERROR "the typical dialogue did not end with 32 (space) from ${FLOYD}")
endif()
