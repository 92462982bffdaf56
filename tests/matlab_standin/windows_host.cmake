# cmake -DSOURCE_DIR=<top of the tree> -DHOST_DIR=<folder> -P windows_host.cmake
# The Windows side of the stand-in tests: this project cross-built with the
# mingw-w64 toolchain into HOST_DIR, as far as the sweep program and the
# stand-in host's DLLs (bin/sweep_run.exe, bin/libmx.dll, bin/libmex.dll),
# which run the plug-ins of build_plugins under Wine.
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${HOST_DIR}"
          --toolchain "${SOURCE_DIR}/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
          -DARBUSK_WERROR=ON -DARBUSK_TESTS=ON -DARBUSK_OCTAVE=OFF -DARBUSK_BENCHMARKS=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the Windows build in ${HOST_DIR} failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${HOST_DIR}" --target sweep_run --parallel 4
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the sweep for Windows in ${HOST_DIR} failed:\n${output}")
endif()
message(STATUS "sweep_run.exe and the stand-in host's DLLs are in ${HOST_DIR}/bin")
