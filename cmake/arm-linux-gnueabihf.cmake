# Cross build for the appliance: 32-bit ARM, little-endian, EABI hard float,
# with Debian's cross toolchain (g++-arm-linux-gnueabihf).
#
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
#
# The test programs run under user-mode emulation (qemu-user) with the cross
# C library as the loader's root, so ctest runs the ARM suite on the build host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(QUARN_CROSS_TRIPLE arm-linux-gnueabihf)
set(QUARN_CROSS_SYSROOT /usr/${QUARN_CROSS_TRIPLE} CACHE PATH "Root of the cross C library (loader, libc, libstdc++)")

set(CMAKE_C_COMPILER ${QUARN_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUARN_CROSS_TRIPLE}-g++)
find_program(CMAKE_AR ${QUARN_CROSS_TRIPLE}-ar)
find_program(CMAKE_RANLIB ${QUARN_CROSS_TRIPLE}-ranlib)
find_program(CMAKE_STRIP ${QUARN_CROSS_TRIPLE}-strip)
find_program(CMAKE_NM ${QUARN_CROSS_TRIPLE}-nm)
find_program(CMAKE_READELF ${QUARN_CROSS_TRIPLE}-readelf)

# Libraries and headers come from the cross root only; programs (the build's
# own tools) from the host.
set(CMAKE_FIND_ROOT_PATH ${QUARN_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian ships the emulator as qemu-arm (qemu-user) or qemu-arm-static
# (qemu-user-static). -L makes it load the ARM loader and libraries from the
# cross root; the ARM programs still see the host's files everywhere else.
find_program(QUARN_QEMU_ARM NAMES qemu-arm qemu-arm-static)
if(QUARN_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUARN_QEMU_ARM} -L ${QUARN_CROSS_SYSROOT})
endif()
