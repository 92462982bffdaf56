# arbusk_path_sources(<path> <source>...)
#
# Marks sources as the instantiations of a walk for a wide vector-unit path
# (AVX2 or AVX512): compiled for that instruction set without FMA (the
# numerics forbid fused multiply-add; -ffp-contract=off keeps the compiler
# from fusing with AVX-512's own FMA instructions too), so only the code that
# runs after the processor check uses the wide registers. Call it in the
# directory that adds the sources to a target. plugin_sources.txt lists the
# same flags for the builds outside CMake (checked by SourceList.cmake).
#
# 64-bit Windows keeps the stack only 16-byte aligned; GCC spills 32- and
# 64-byte vectors there with aligned moves, so the assembler is told to emit
# every vector move unaligned.
set(ARBUSK_FLAGS_Avx2 -mavx2 -mno-fma)
set(ARBUSK_FLAGS_Avx512 -mavx512f -mavx512dq -mavx512vl -mavx512bw -mno-fma)
set(ARBUSK_WINDOWS_WIDE_FLAGS -Wa,-muse-unaligned-vector-move)
set(ARBUSK_CLANG_AVX512_DROPPED -mno-fma)
function(arbusk_path_sources path)
  if(NOT DEFINED ARBUSK_FLAGS_${path})
    message(FATAL_ERROR "arbusk_path_sources: no flags for the path ${path}")
  endif()
  set(options ${ARBUSK_FLAGS_${path}})
  # Clang counts FMA as part of AVX-512F, so its -mno-fma turns AVX-512 off
  # again; there -ffp-contract=off alone keeps the fused instructions out.
  # (SourceList.cmake drops the same flag from plugin_sources.txt's line.)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND "-mavx512f" IN_LIST options)
    list(REMOVE_ITEM options ${ARBUSK_CLANG_AVX512_DROPPED})
  endif()
  if(WIN32)
    list(APPEND options ${ARBUSK_WINDOWS_WIDE_FLAGS})
  endif()
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()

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
