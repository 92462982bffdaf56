# cmake -DSOURCE_DIR=<top of the tree> -DWORK_DIR=<folder> -DOCTAVE=<octave-cli>
#       -DHOST_DIR=<windows_host.cmake's folder> -DREFERENCE=<sweep outputs>
#       -DWINE_DIR=<folder for the Wine prefix> [-DOLD_ASSEMBLER=ON]
#       -P mingw_test.cmake
# build_plugins' MinGW-w64 branch, run in Octave through the stand-in for
# MATLAB's mex (this folder) with the Windows cross compiler, the flags of a
# MATLAB MinGW setup and import libraries made from the project's host
# export lists. Its .mexw64 plug-ins must pass the export check as shipped
# (no debug sections) and give the sweep's bits under Wine. With
# OLD_ASSEMBLER the compiler runs through old_assembler.sh, whose assembler
# refuses -muse-unaligned-vector-move: build_plugins must say so, leave out
# the wide-register files and cap the plug-ins at SSE2, and they must still
# give the sweep's bits.
cmake_minimum_required(VERSION 3.25)

# The toolchain's compiler, import library maker, objdump and Wine runner.
set(CMAKE_BINARY_DIR "${WINE_DIR}")
include("${SOURCE_DIR}/cmake/mingw-w64.cmake")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/lib")
foreach(lib mx mex)
  execute_process(
    COMMAND ${ARBUSK_DLLTOOL} -d "${SOURCE_DIR}/cmake/lib${lib}.def" -l "${WORK_DIR}/lib/lib${lib}.lib"
            -D lib${lib}.dll
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no import library for lib${lib}.dll")
  endif()
endforeach()

set(compiler "${CMAKE_CXX_COMPILER}")
if(OLD_ASSEMBLER)
  set(compiler "${CMAKE_CURRENT_LIST_DIR}/old_assembler.sh ${CMAKE_CXX_COMPILER}")
endif()
set(plugins "${WORK_DIR}/plugins")
set(log "${WORK_DIR}/mex.log")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ARBUSK_STANDIN_COMPILER=mingw "ARBUSK_STANDIN_CXX=${compiler}"
          ARBUSK_STANDIN_LIBS=${WORK_DIR}/lib ARBUSK_STANDIN_DEF=${SOURCE_DIR}/cmake/mex.def
          ARBUSK_STANDIN_LOG=${log}
          ${OCTAVE} --no-gui --no-history --norc --quiet --no-window-system
          --eval "addpath('${SOURCE_DIR}/scripts'); warning('off', 'Octave:shadowed-function'); addpath('${CMAKE_CURRENT_LIST_DIR}'); assert(strcmp(which('mex'), '${CMAKE_CURRENT_LIST_DIR}/mex.m')); build_plugins('${plugins}')"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "build_plugins failed (status ${status})")
endif()

# What build_plugins said and compiled: with the old assembler, one line
# about it, no wide-register file and every file capped at SSE2; otherwise
# no such line, and the wide-register files with unaligned vector moves.
file(STRINGS "${log}" compiles REGEX "^compile ")
list(FILTER compiles EXCLUDE REGEX "assembler_probe")
set(wide "${compiles}")
list(FILTER wide INCLUDE REGEX " -mavx")
set(capped "${compiles}")
list(FILTER capped INCLUDE REGEX " -DARBUSK_SIMD_PATH=Sse2 -DARBUSK_NO_WIDE_PATHS ")
list(LENGTH compiles compile_count)
list(LENGTH wide wide_count)
list(LENGTH capped capped_count)
string(REGEX MATCHALL "(^|\n)build_plugins: building without the wide-register files[^\n]*" said "${output}")
if(OLD_ASSEMBLER)
  if(NOT said MATCHES "-mavx2.*-muse-unaligned-vector-move.*binutils 2\\.38")
    message(FATAL_ERROR "build_plugins did not say that it leaves out the wide-register files, and why")
  endif()
  if(NOT wide_count EQUAL 0 OR NOT capped_count EQUAL compile_count)
    message(FATAL_ERROR "with the old assembler: ${wide_count} wide-register compiles, "
                        "${capped_count} of ${compile_count} capped at SSE2")
  endif()
else()
  set(unaligned "${wide}")
  list(FILTER unaligned INCLUDE REGEX " -Wa,-muse-unaligned-vector-move ")
  list(LENGTH unaligned unaligned_count)
  if(said OR capped_count GREATER 0 OR wide_count EQUAL 0 OR NOT unaligned_count EQUAL wide_count)
    message(FATAL_ERROR "with an assembler that takes unaligned moves: said \"${said}\", ${capped_count} "
                        "compiles capped, ${wide_count} wide-register compiles, ${unaligned_count} with unaligned moves")
  endif()
endif()

# The plug-ins as shipped: mexFunction alone, the expected DLLs, the host
# calls of the export lists, no debug sections; and AVX registers exactly
# where the wide-register files went in.
foreach(name Vexlen Tornquil)
  set(module "${plugins}/${name}.mexw64")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DOBJDUMP=${CMAKE_OBJDUMP} -DSTATIC_RUNTIME=ON
            "-DDLLS=KERNEL32.dll;msvcrt.dll;libmx.dll;libmex.dll" -DDEF_DIR=${SOURCE_DIR}/cmake -DSTRIPPED=ON
            -P "${SOURCE_DIR}/cmake/CheckExports.cmake"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${module} fails the export check")
  endif()
  execute_process(COMMAND ${CMAKE_OBJDUMP} -d "${module}" OUTPUT_VARIABLE code RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot disassemble ${module}")
  endif()
  string(REGEX MATCH "%[yz]mm[0-9]" wide_register "${code}")
  if(OLD_ASSEMBLER AND wide_register)
    message(FATAL_ERROR "${module} uses ${wide_register}, though built without the wide-register files")
  elseif(NOT OLD_ASSEMBLER AND NOT wide_register)
    message(FATAL_ERROR "${module} uses no AVX register, though built with the wide-register files")
  endif()
endforeach()

# The sweep under Wine, through the cross-built stand-in host.
set(sweep "${WORK_DIR}/sweep")
execute_process(
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "${HOST_DIR}/bin/sweep_run.exe"
          "Z:${plugins}/Vexlen.mexw64" "Z:${plugins}/Tornquil.mexw64" "Z:${sweep}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the sweep failed under Wine (status ${status}):\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} "-DREFERENCE=${REFERENCE}" "-DOTHER=${sweep}"
          -P "${SOURCE_DIR}/tests/sweep/compare_sweeps.cmake"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the sweep's outputs of build_plugins' MinGW plug-ins differ from ${REFERENCE}")
endif()
message(STATUS "build_plugins' MinGW branch: plug-ins built, checked and swept under Wine")
