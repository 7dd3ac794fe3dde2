# Where floyd installs, and the packages CPack makes from that.
#
# Components keep each package to the layout its platform expects: `cmake --install` puts the
# program, the manual page and the documents (README, LICENSE) in the usual places; the Debian
# package takes the program, the manual page compressed and Debian's own documents instead.
# The .deb's maintainer and home page are the project's settings (packaging/project.cmake).
include(${CMAKE_CURRENT_SOURCE_DIR}/packaging/project.cmake)

# Folders the install and the packages make are rwxr-xr-x whatever the builder's umask: Debian 13
# gives users 002, which would make every folder of the .deb group-writable.
set(floyd_folder_permissions
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${floyd_folder_permissions})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${floyd_folder_permissions})

if(WIN32)
    # A Windows program's folder: everything at its top, the documents with Windows' line ends so
    # that Notepad of any age shows them as lines.
    set(floyd_windows_documents ${CMAKE_CURRENT_BINARY_DIR}/windows-documents)
    foreach(document README.md LICENSE)
        file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${document} floyd_text)
        string(REPLACE "\r\n" "\n" floyd_text "${floyd_text}")
        string(REPLACE "\n" "\r\n" floyd_text "${floyd_text}")
        file(WRITE ${floyd_windows_documents}/${document} "${floyd_text}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md LICENSE)
    install(TARGETS floyd RUNTIME DESTINATION . COMPONENT program)
    install(FILES ${floyd_windows_documents}/README.md DESTINATION . COMPONENT documents)
    install(FILES ${floyd_windows_documents}/LICENSE DESTINATION . RENAME LICENSE.txt
            COMPONENT documents)
    # win64 for x64, as it always was; winarm64 for Windows on ARM.
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(ARM64|aarch64)$")
        set(CPACK_PACKAGE_FILE_NAME "floyd-${PROJECT_VERSION}-winarm64")
    else()
        set(CPACK_PACKAGE_FILE_NAME "floyd-${PROJECT_VERSION}-win64")
    endif()
    set(CPACK_GENERATOR ZIP)
else()
    include(GNUInstallDirs)
    install(TARGETS floyd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
    install(FILES man/floyd.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
    install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)

    # Debian's forms of the same, made only for the package: compressed without a timestamp, so
    # the same sources give the same package.
    find_program(FLOYD_GZIP gzip REQUIRED)
    set(floyd_debian ${CMAKE_CURRENT_BINARY_DIR}/debian)
    configure_file(packaging/changelog.in ${floyd_debian}/changelog @ONLY)
    add_custom_command(
        OUTPUT ${floyd_debian}/floyd.1.gz ${floyd_debian}/changelog.gz
        COMMAND ${FLOYD_GZIP} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/man/floyd.1 > floyd.1.gz
        COMMAND ${FLOYD_GZIP} -9 -n -c changelog > changelog.gz
        DEPENDS man/floyd.1 ${floyd_debian}/changelog
        WORKING_DIRECTORY ${floyd_debian}
        VERBATIM)
    add_custom_target(floyd_debian_documents ALL
        DEPENDS ${floyd_debian}/floyd.1.gz ${floyd_debian}/changelog.gz)
    install(FILES ${floyd_debian}/floyd.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT manual_gzipped EXCLUDE_FROM_ALL)
    install(FILES README.md packaging/copyright ${floyd_debian}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian_documents EXCLUDE_FROM_ALL)

    set(CPACK_PACKAGE_FILE_NAME
        "floyd-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
        if(FLOYD_STATIC)
            set(CPACK_GENERATOR TGZ) # Debian wants its programs linked to its libraries
        else()
            set(CPACK_GENERATOR DEB TGZ)
        endif()
    else()
        set(CPACK_GENERATOR TGZ) # macOS: no .deb
    endif()
endif()

# A .deb for another machine than the builder's: its architecture is the target's, and its Depends
# line is worked out from the target's own symbols files (packaging/cpack_config.cmake), not the
# builder's.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    if(NOT floyd_debian_architecture)
        message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${floyd_debian_architecture})
    set(CPACK_FLOYD_CROSS_ARCHITECTURE ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
    set(CPACK_FLOYD_PROGRAM ${CMAKE_CURRENT_BINARY_DIR}/floyd)
endif()

set(CPACK_PACKAGE_NAME floyd)
set(CPACK_PACKAGE_VENDOR "the floyd authors")
set(CPACK_PACKAGE_CONTACT "${FLOYD_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Stripped, except on macOS: a Mach-O program for arm64 carries a code signature over its bytes,
# which stripping afterwards would break (macOS then kills it at start), and no strip here signs
# again. A release build has no debug information to strip there anyway.
if(APPLE)
    set(CPACK_STRIP_FILES OFF)
else()
    set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}) # beside the build it packages
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_config.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/post_build.cmake)
set(CPACK_FLOYD_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_VERBATIM_VARIABLES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CPACK_FLOYD_CROSS_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FLOYD_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FLOYD_HOMEPAGE}")
# The summary above is the synopsis; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "floyd asks for a whole number, prints Floyd's triangle with that many rows
(1, 2, 3, ... row after row, each row one number longer than the one before),
right-aligned in cells four columns wide, then waits for one key press at the
terminal and exits with that key's code as its exit status.
.
The key is read from the controlling terminal in raw mode, whatever standard
input and output are, and the terminal's mode is put back on every way out,
including stop requests and signals.")

include(CPack)
