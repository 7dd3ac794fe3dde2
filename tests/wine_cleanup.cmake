# After the Wine tests: the Wine server of the build's prefix is stopped, and the folder Debian's
# Wine made for it in /tmp is removed. Its name is in the prefix's `wineserver` file; it cannot be
# put anywhere else, since Debian 13's Wine aborts whenever TMPDIR is set.
#   cmake -DWINESERVER=... -DWINEPREFIX=... -P wine_cleanup.cmake
foreach(how -k -w)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=TMPDIR WINEPREFIX=${WINEPREFIX}
                            ${WINESERVER} ${how}
                    RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
endforeach()
set(record ${WINEPREFIX}/wineserver)
if(EXISTS ${record})
    file(READ ${record} folder)
    string(STRIP "${folder}" folder)
    if(folder MATCHES "^wine-[A-Za-z0-9]+$" AND IS_DIRECTORY /tmp/${folder})
        file(REMOVE_RECURSE /tmp/${folder})
        message(STATUS "removed /tmp/${folder}")
    endif()
endif()
