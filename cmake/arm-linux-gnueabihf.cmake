# Cross build for Linux on 32-bit ARM (ARMv7, hard float: Debian's and Raspberry Pi OS's armhf)
# with Debian's cross compiler; its programs run here under qemu-user, with the ARM C library of
# Debian's cross packages as the emulator's root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

find_program(FLOYD_QEMU_ARM qemu-arm NO_CMAKE_FIND_ROOT_PATH)
if(FLOYD_QEMU_ARM)
    # The libraries of the cross packages, also ahead of the system's cache: where the same
    # machine's libraries are installed beside the system's (multiarch, for the .debs' Depends),
    # the cache names those, and the cross loader with another build's C library hangs.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${FLOYD_QEMU_ARM} -L /usr/arm-linux-gnueabihf
        -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib)
endif()
