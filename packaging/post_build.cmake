# Run by CPack after each package is made: archives get members owned by root.
find_program(floyd_python3 python3)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.(tar\\.gz|zip)$")
        if(NOT floyd_python3)
            message(FATAL_ERROR "python3 is needed to give the archive's members to root: "
                                "install it (apt-get install python3) and package again")
        endif()
        execute_process(COMMAND ${floyd_python3} ${CPACK_FLOYD_SOURCE_DIR}/packaging/root_owned_archive.py
                                ${package}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
