# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain. The
# cross-built tests run under Wine through the emulator script below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ARBUSK_MINGW_PREFIX x86_64-w64-mingw32)

# The posix thread model: GoogleTest needs std::mutex. The plug-ins link
# everything statically and so import no threads library.
find_program(CMAKE_C_COMPILER ${ARBUSK_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_CXX_COMPILER ${ARBUSK_MINGW_PREFIX}-g++-posix)
find_program(CMAKE_RC_COMPILER ${ARBUSK_MINGW_PREFIX}-windres)
find_program(ARBUSK_DLLTOOL ${ARBUSK_MINGW_PREFIX}-dlltool)
find_program(CMAKE_OBJDUMP ${ARBUSK_MINGW_PREFIX}-objdump)
foreach(tool CMAKE_C_COMPILER CMAKE_CXX_COMPILER ARBUSK_DLLTOOL CMAKE_OBJDUMP)
  if(NOT ${tool})
    message(FATAL_ERROR "The mingw-w64 cross toolchain is missing (${tool}): "
                        "install the Debian package g++-mingw-w64-x86-64.")
  endif()
endforeach()

set(CMAKE_FIND_ROOT_PATH /usr/${ARBUSK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs the tests; the toolchain's own runtime DLLs, which the test
# programs (not the plug-ins) use, are found on WINEPATH.
find_program(ARBUSK_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT ARBUSK_WINE)
  message(FATAL_ERROR "Wine is missing: install the Debian package wine64.")
endif()
set(runtime_folders "")
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}")
    find_file(path ${dll} PATHS /usr/${ARBUSK_MINGW_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  endif()
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND runtime_folders "${folder}")
endforeach()
string(REPLACE ";" ":" runtime_folders "${runtime_folders}")
# A Wine prefix of the build tree's own, made on the first run.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${ARBUSK_WINE};${CMAKE_BINARY_DIR}/wine-prefix;${runtime_folders}")
