# Run by CPack after each package is made: the same sources give the same package, with members
# owned by root (packaging/reproducible_archive.py). A package that cannot be made so is removed,
# so that no half-made package is left behind to be taken for a finished one.
find_program(floyd_python3 python3)
if(NOT floyd_python3)
    file(REMOVE ${CPACK_PACKAGE_FILES})
    message(FATAL_ERROR "python3 is needed to give the packages' members to root and to make "
                        "them reproducible: install it (apt-get install python3) and package "
                        "again; the packages made are removed")
endif()
execute_process(COMMAND ${floyd_python3} ${CPACK_FLOYD_SOURCE_DIR}/packaging/reproducible_archive.py
                        ${CPACK_PACKAGE_FILES}
                RESULT_VARIABLE floyd_rewritten)
if(NOT floyd_rewritten EQUAL 0)
    file(REMOVE ${CPACK_PACKAGE_FILES})
    message(FATAL_ERROR "The packages could not be made reproducible; the packages made are "
                        "removed")
endif()
