# Read by CPack for every generator: each package gets the layout its platform expects.
if(CPACK_GENERATOR STREQUAL "DEB")
    # Without these CPack fails (file), or makes a .deb with no Depends line at all and reports
    # success (dpkg-shlibdeps): never that.
    find_program(floyd_file file)
    find_program(floyd_dpkg_shlibdeps dpkg-shlibdeps)
    if(NOT floyd_file OR NOT floyd_dpkg_shlibdeps)
        message(FATAL_ERROR "The .deb needs the packages file and dpkg-dev (for dpkg-shlibdeps, "
                            "which works out its Depends line): apt-get install file dpkg-dev")
    endif()
    if(CPACK_FLOYD_CROSS_ARCHITECTURE)
        # dpkg-shlibdeps reads the target's own symbols files: those of its C and C++ libraries
        # installed for that architecture (multiarch), which say in which version each symbol
        # came. Debian's cross packages carry only a shlibs file, which names the version they
        # were built from, not the one the program needs.
        set(floyd_arch ${CPACK_FLOYD_CROSS_ARCHITECTURE})
        foreach(floyd_library libc6 libstdc++6)
            if(NOT EXISTS /var/lib/dpkg/info/${floyd_library}:${floyd_arch}.symbols)
                message(FATAL_ERROR
                    "The ${floyd_arch} .deb's Depends line is worked out from the ${floyd_arch} "
                    "libraries' symbols files: dpkg --add-architecture ${floyd_arch} && "
                    "apt-get update && apt-get install libc6:${floyd_arch} "
                    "libstdc++6:${floyd_arch}")
            endif()
        endforeach()
        set(floyd_shlibdeps_folder ${CPACK_PACKAGE_DIRECTORY}/shlibdeps)
        file(REMOVE_RECURSE ${floyd_shlibdeps_folder})
        file(MAKE_DIRECTORY ${floyd_shlibdeps_folder}/debian)
        file(WRITE ${floyd_shlibdeps_folder}/debian/control
             "Source: floyd\n\nPackage: floyd\nArchitecture: ${floyd_arch}\n")
        execute_process(COMMAND dpkg-architecture -a ${floyd_arch} -f -c
                                ${floyd_dpkg_shlibdeps} -O -e ${CPACK_FLOYD_PROGRAM}
                        WORKING_DIRECTORY ${floyd_shlibdeps_folder}
                        OUTPUT_VARIABLE floyd_shlibdeps ERROR_VARIABLE floyd_shlibdeps_errors
                        RESULT_VARIABLE floyd_shlibdeps_result)
        string(REGEX MATCH "shlibs:Depends=([^\n]*)" floyd_found "${floyd_shlibdeps}")
        set(floyd_depends "${CMAKE_MATCH_1}")
        if(NOT floyd_shlibdeps_result EQUAL 0 OR NOT floyd_depends MATCHES "libc6")
            message(FATAL_ERROR "dpkg-shlibdeps could not work out the Depends line:\n"
                                "${floyd_shlibdeps_errors}")
        endif()
        set(CPACK_DEBIAN_PACKAGE_DEPENDS "${floyd_depends}")
    endif()
    # Debian policy: the manual compressed, the license as a machine-readable copyright file, a
    # compressed changelog, and no second copy of the license.
    set(CPACK_COMPONENTS_ALL program manual_gzipped debian_documents)
else()
    set(CPACK_COMPONENTS_ALL program manual documents)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON) # an archive unpacks into a folder of its own
endif()
