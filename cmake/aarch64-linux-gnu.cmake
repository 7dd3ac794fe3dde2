# Cross build for Linux on 64-bit ARM with Debian's cross compiler; the tests run under qemu-user,
# with the ARM C library of Debian's cross packages as the emulator's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(FLOYD_QEMU_AARCH64 qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(FLOYD_QEMU_AARCH64)
    # The libraries of the cross packages, also ahead of the system's cache: where the same
    # machine's libraries are installed beside the system's (multiarch, for the .debs' Depends),
    # the cache names those, and the cross loader with another build's C library hangs.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FLOYD_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
        -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)
endif()
