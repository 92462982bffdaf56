# The vector-unit paths: the machine of this build, the flags of the files
# that instantiate a walk for one path (from plugin_sources.txt, read by
# SourceList.cmake), and the libraries made of such files.

# The machine of this build as plugin_sources.txt names it: x86_64, aarch64,
# or the processor's own name.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(ARBUSK_MACHINE x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(ARBUSK_MACHINE aarch64)
else()
  set(ARBUSK_MACHINE ${CMAKE_SYSTEM_PROCESSOR})
endif()

# The paths of the test builds pinned below the widest one
# (arbusk_add_pinned_mexes). On 64-bit ARM the widest is NEON, and below it
# only the scalar path.
if(ARBUSK_MACHINE STREQUAL "aarch64")
  set(ARBUSK_PINNED_PATHS Scalar)
else()
  set(ARBUSK_PINNED_PATHS Scalar Sse2 Avx2)
endif()

include(SourceList)

# The tests run again under emulated x86-64 processors that lack the wider
# units (tests/CMakeLists.txt), in a native x86-64 Linux build without the
# sanitizers where qemu's x86-64 emulator is found; the computing libraries
# are then also linked with their per-path objects widest first.
set(ARBUSK_WIDEST_FIRST_LIBRARIES OFF)
if(ARBUSK_TESTS AND ARBUSK_MACHINE STREQUAL "x86_64" AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING
   AND NOT ARBUSK_SANITIZE)
  find_program(ARBUSK_QEMU_X86_64 qemu-x86_64-static)
  if(ARBUSK_QEMU_X86_64)
    set(ARBUSK_WIDEST_FIRST_LIBRARIES ON)
  else()
    message(STATUS "qemu-x86_64-static not found: no tests on emulated processors")
  endif()
endif()

# arbusk_file_options(<out> <flag>...)
#
# The compile options of a file whose listed flags are <flag>... (GCC's
# spelling). The wide paths' files are compiled for their instruction set
# without FMA (the numerics forbid fused multiply-add; -ffp-contract=off
# keeps the compiler from fusing with AVX-512's own FMA instructions too), so
# only the code that runs after the processor check uses the wide registers.
#
# Clang counts FMA as part of AVX-512F, so its -mno-fma turns AVX-512 off
# again; there -ffp-contract=off alone keeps the fused instructions out.
# 64-bit Windows keeps the stack only 16-byte aligned; GCC spills 32- and
# 64-byte vectors there with aligned moves, so the assembler is told to emit
# every vector move of a wide file unaligned (build_plugins adds the same).
function(arbusk_file_options out)
  set(options ${ARGN})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "-mavx512f" IN_LIST options)
    list(REMOVE_ITEM options -mno-fma)
  endif()
  if(WIN32 AND "${options}" MATCHES "(^|;)-mavx")
    list(APPEND options -Wa,-muse-unaligned-vector-move)
  endif()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# The listed flags of each wide path, as its plug-in files have them:
# ARBUSK_FLAGS_Avx2 and ARBUSK_FLAGS_Avx512.
foreach(path Avx2 Avx512)
  string(TOLOWER ${path} suffix)
  unset(ARBUSK_FLAGS_${path})
  foreach(entry IN LISTS ARBUSK_LISTED)
    string(REGEX REPLACE "^[^|]*\\|" "" file "${entry}")
    if(NOT file MATCHES "_${suffix}\\.cpp$")
      continue()
    endif()
    if(DEFINED ARBUSK_FLAGS_${path} AND NOT "${ARBUSK_FLAGS_${path}}" STREQUAL "${ARBUSK_LISTED_FLAGS_${file}}")
      message(FATAL_ERROR "plugin_sources.txt gives the ${path} files two sets of flags: "
                          "${ARBUSK_FLAGS_${path}} and ${ARBUSK_LISTED_FLAGS_${file}} (${file})")
    endif()
    set(ARBUSK_FLAGS_${path} "${ARBUSK_LISTED_FLAGS_${file}}")
  endforeach()
endforeach()

# arbusk_path_sources(<path> <source>...)
#
# Marks sources outside the plug-ins (the benchmarks' own) as code of a wide
# path (Avx2 or Avx512), compiled as the plug-ins' files of that path are.
# Call it in the directory that adds the sources to a target.
function(arbusk_path_sources path)
  if(NOT DEFINED ARBUSK_FLAGS_${path})
    message(FATAL_ERROR "arbusk_path_sources: plugin_sources.txt has no file of the path ${path} here")
  endif()
  arbusk_file_options(options ${ARBUSK_FLAGS_${path}})
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

# How wide the path of a per-path file is (its name ends in _<path>.cpp):
# 0 for scalar, 1 for SSE2 and NEON, 2 for AVX2, 3 for AVX-512; -1 for a
# file of no single path.
function(arbusk_path_rank out file)
  set(rank -1)
  if(file MATCHES "_scalar\\.cpp$")
    set(rank 0)
  elseif(file MATCHES "_(sse2|neon)\\.cpp$")
    set(rank 1)
  elseif(file MATCHES "_avx2\\.cpp$")
    set(rank 2)
  elseif(file MATCHES "_avx512\\.cpp$")
    set(rank 3)
  endif()
  set(${out} ${rank} PARENT_SCOPE)
endfunction()

# arbusk_add_path_library(<target> SOURCES <source>... LIBRARIES <lib>...)
#
# A static library of a plug-in's computing code, each source compiled once
# as an object library <target>.<file name> (linked with LIBRARIES). The
# library holds the objects in the order of SOURCES. With
# ARBUSK_WIDEST_FIRST_LIBRARIES, <target>_widest_first holds the same
# objects with the per-path ones widest first (AVX-512's first): the linker
# keeps the first copy it meets of anything that two units define, so the
# tests link both ways (tests/CMakeLists.txt).
function(arbusk_add_path_library target)
  cmake_parse_arguments(PARSE_ARGV 1 LIB "" "" "SOURCES;LIBRARIES")
  set(objects "")
  set(shared "")
  foreach(rank RANGE 3)
    set(rank_${rank} "")
  endforeach()
  foreach(source IN LISTS LIB_SOURCES)
    get_filename_component(name "${source}" NAME_WE)
    add_library(${target}.${name} OBJECT "${source}")
    target_link_libraries(${target}.${name} PUBLIC ${LIB_LIBRARIES})
    list(APPEND objects "$<TARGET_OBJECTS:${target}.${name}>")
    arbusk_path_rank(rank "${source}")
    if(rank LESS 0)
      list(APPEND shared "$<TARGET_OBJECTS:${target}.${name}>")
    else()
      list(APPEND rank_${rank} "$<TARGET_OBJECTS:${target}.${name}>")
      set_property(GLOBAL APPEND PROPERTY ARBUSK_PATH_UNITS ${target}.${name})
    endif()
  endforeach()
  set(libraries ${target})
  if(ARBUSK_WIDEST_FIRST_LIBRARIES)
    list(APPEND libraries ${target}_widest_first)
  endif()
  foreach(library IN LISTS libraries)
    if(library STREQUAL target)
      add_library(${library} STATIC ${objects})
    else()
      add_library(${library} STATIC ${shared} ${rank_3} ${rank_2} ${rank_1} ${rank_0})
    endif()
    set_target_properties(${library} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${library} PUBLIC ${LIB_LIBRARIES})
  endforeach()
endfunction()

# arbusk_add_sealed_objects_test(): the test that no per-path unit of the
# libraries above defines a symbol that another unit could take, only its
# entry points (cmake/CheckSealedObjects.cmake), on this build's objects.
function(arbusk_add_sealed_objects_test)
  get_property(units GLOBAL PROPERTY ARBUSK_PATH_UNITS)
  set(objects "")
  set(names "")
  foreach(unit IN LISTS units)
    list(APPEND objects "$<TARGET_OBJECTS:${unit}>")
    string(REGEX REPLACE "^[^.]*\\." "" name "${unit}")
    list(APPEND names ${name})
  endforeach()
  add_test(NAME sealed_path_objects
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=${objects}" "-DUNITS=${names}"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckSealedObjects.cmake")
endfunction()
