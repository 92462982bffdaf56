# arbusk_add_mex(<target> OUTPUT_NAME <name> SUFFIX <suffix> [UNRESOLVED]
#                SOURCES <src>... LIBRARIES <lib>...)
#
# A plug-in module: no name prefix, the host's file suffix, `mexFunction` as
# its only export, and (by default) libgcc and libstdc++ linked in. Host
# calls resolve against the libraries given, or, with UNRESOLVED, against the
# host process when it loads the module.
function(arbusk_add_mex target)
  cmake_parse_arguments(PARSE_ARGV 1 MEX "UNRESOLVED" "OUTPUT_NAME;SUFFIX" "SOURCES;LIBRARIES")
  add_library(${target} MODULE ${MEX_SOURCES})
  target_link_libraries(${target} PRIVATE ${MEX_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${MEX_OUTPUT_NAME}
    SUFFIX ${MEX_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY "${ARBUSK_MEX_DIR}"
    RUNTIME_OUTPUT_DIRECTORY "${ARBUSK_MEX_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/mex.def")
  else()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map")
    # clang leaves the sanitizer runtime to the program that loads the
    # module, so a sanitized module has unresolved symbols by design.
    if(NOT MEX_UNRESOLVED AND NOT (ARBUSK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${target} PRIVATE "LINKER:-z,defs")
    endif()
  endif()
  if(ARBUSK_STATIC_RUNTIME)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
    if(WIN32)
      # Also the threads library of the toolchain's runtime.
      target_link_options(${target} PRIVATE -static)
    endif()
  endif()
  # Installed plug-ins of every host share one folder with the help files.
  install(TARGETS ${target} LIBRARY DESTINATION . RUNTIME DESTINATION .)
endfunction()
