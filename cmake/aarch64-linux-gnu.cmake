# Toolchain for an ARM64 board (Raspberry Pi 4/5, i.MX 8 class) with Debian's cross toolchain
# (crossbuild-essential-arm64) and the board's libraries installed as :arm64 packages beside the
# host's (docs/gles.md has the steps):
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
# Debian keeps the arm64 libraries in /usr/lib/aarch64-linux-gnu (multiarch), so there is no
# sysroot: the compiler finds its own headers and libraries, the library architecture below points
# CMake's searches there, and the pkg-config of the target triplet reads only arm64 .pc files.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# Programs run on the build machine; libraries and headers are the board's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Test programs built here run through user-mode emulation when it is there (package qemu-user),
# with the cross toolchain's C library as the programs' loader and libc.
find_program(DRUX_QEMU_AARCH64 qemu-aarch64)
if(DRUX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRUX_QEMU_AARCH64} -L /usr/aarch64-linux-gnu)
endif()
