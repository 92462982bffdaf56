# Cross build for 64-bit ARM Linux with Debian's aarch64 cross toolchain. The
# cross-built tests run under qemu's user-mode emulator, with the cross
# sysroot as the target's root for its loader and libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ARBUSK_CROSS_PREFIX aarch64-linux-gnu)
set(ARBUSK_CROSS_SYSROOT /usr/${ARBUSK_CROSS_PREFIX})

find_program(CMAKE_C_COMPILER ${ARBUSK_CROSS_PREFIX}-gcc)
find_program(CMAKE_CXX_COMPILER ${ARBUSK_CROSS_PREFIX}-g++)
foreach(tool CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
  if(NOT ${tool})
    message(FATAL_ERROR "The aarch64 cross compiler is missing (${tool}): "
                        "install the Debian package g++-aarch64-linux-gnu.")
  endif()
endforeach()
foreach(tool ar ranlib nm objdump strip)
  string(TOUPPER ${tool} name)
  find_program(CMAKE_${name} ${ARBUSK_CROSS_PREFIX}-${tool})
  if(NOT CMAKE_${name})
    message(FATAL_ERROR "The aarch64 binary tools are missing (${ARBUSK_CROSS_PREFIX}-${tool}): "
                        "install the Debian package binutils-aarch64-linux-gnu.")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${ARBUSK_CROSS_SYSROOT}/lib")
  message(FATAL_ERROR "The aarch64 C library is missing (${ARBUSK_CROSS_SYSROOT}/lib): "
                      "install the Debian package libc6-dev-arm64-cross.")
endif()

set(CMAKE_FIND_ROOT_PATH ${ARBUSK_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ARBUSK_QEMU_AARCH64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(NOT ARBUSK_QEMU_AARCH64)
  message(FATAL_ERROR "qemu-aarch64-static is missing: install the Debian package qemu-user-static.")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR "${ARBUSK_QEMU_AARCH64};-L;${ARBUSK_CROSS_SYSROOT}")
