# arbusk_avx2_sources(<source>...)
#
# Marks sources as the AVX2 instantiations of a walk: compiled for AVX2
# without FMA (the numerics forbid fused multiply-add), so only the code that
# runs after the processor check uses the wide registers. Call it in the
# directory that adds the sources to a target.
#
# 64-bit Windows keeps the stack only 16-byte aligned; GCC spills 32-byte
# vectors there with aligned moves, so the assembler is told to emit every
# vector move unaligned.
function(arbusk_avx2_sources)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    set(options -mavx2 -mno-fma)
    if(WIN32)
      list(APPEND options -Wa,-muse-unaligned-vector-move)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
