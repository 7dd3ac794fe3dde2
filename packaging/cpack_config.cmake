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
    # Debian policy: the manual compressed, the license as a machine-readable copyright file, a
    # compressed changelog, and no second copy of the license.
    set(CPACK_COMPONENTS_ALL program manual_gzipped debian_documents)
else()
    set(CPACK_COMPONENTS_ALL program manual documents)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON) # an archive unpacks into a folder of its own
endif()
