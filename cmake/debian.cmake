# Debian's name for the target's machine (floyd_debian_architecture: amd64, arm64, armhf, i386;
# empty where Debian has none), and Debian's hardening flags as dpkg-buildflags gives them to
# Debian's own packages for that machine: stack protector, _FORTIFY_SOURCE, full RELRO with
# BIND_NOW (Debian's compiler makes PIE already). Its optimisation and debug flags are left to the
# build type, and its path mappings to CMakeLists.txt, which maps the build folder too. The Linux
# package builds ask for them (FLOYD_DEBIAN_HARDENING), so that a .deb is built as Debian builds
# its own.
# The machine by its GNU and its Debian name, in pairs.
set(floyd_debian_architectures aarch64 arm64 x86_64 amd64 armv7l armhf i686 i386)
list(FIND floyd_debian_architectures "${CMAKE_SYSTEM_PROCESSOR}" floyd_at)
if(floyd_at GREATER_EQUAL 0)
    math(EXPR floyd_at "${floyd_at} + 1")
    list(GET floyd_debian_architectures ${floyd_at} floyd_debian_architecture)
endif()
option(FLOYD_DEBIAN_HARDENING "Compile and link with Debian's hardening flags (dpkg-buildflags)" OFF)
if(NOT FLOYD_DEBIAN_HARDENING)
    return()
endif()
find_program(FLOYD_DPKG_ARCHITECTURE dpkg-architecture)
if(NOT FLOYD_DPKG_ARCHITECTURE)
    message(FATAL_ERROR "FLOYD_DEBIAN_HARDENING asks dpkg-buildflags: apt-get install dpkg-dev")
endif()
if(NOT floyd_debian_architecture)
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
endif()
foreach(floyd_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
                "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath,-fixdebugpath"
                "DEB_CXXFLAGS_MAINT_STRIP=-g -O2"
                ${FLOYD_DPKG_ARCHITECTURE} -a ${floyd_debian_architecture} -f -c
                dpkg-buildflags --get ${floyd_kind}
        OUTPUT_VARIABLE floyd_flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
        COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(floyd_flags UNIX_COMMAND "${floyd_flags}")
    if(floyd_kind STREQUAL "LDFLAGS")
        add_link_options(${floyd_flags})
    else()
        add_compile_options(${floyd_flags})
    endif()
    message(STATUS "Debian's ${floyd_kind} for ${floyd_debian_architecture}: ${floyd_flags}")
endforeach()
