# arbusk_add_mex(<target> OUTPUT_NAME <name> SUFFIX <suffix> [UNRESOLVED]
#                [COMPONENT <component>] SOURCES <src>... LIBRARIES <lib>...)
#
# A plug-in module: no name prefix, the host's file suffix, `mexFunction` as
# its only export, and (by default) libgcc and libstdc++ linked in. Host
# calls resolve against the libraries given, or, with UNRESOLVED, against the
# host process when it loads the module. The module installs as part of
# COMPONENT (by default `plugins`, the files of a platform's archive).
function(arbusk_add_mex target)
  cmake_parse_arguments(PARSE_ARGV 1 MEX "UNRESOLVED" "OUTPUT_NAME;SUFFIX;COMPONENT" "SOURCES;LIBRARIES")
  if(NOT MEX_COMPONENT)
    set(MEX_COMPONENT plugins)
  endif()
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
    if(NOT MEX_UNRESOLVED)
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
  install(TARGETS ${target}
    LIBRARY DESTINATION . COMPONENT ${MEX_COMPONENT}
    RUNTIME DESTINATION . COMPONENT ${MEX_COMPONENT})
endfunction()

# arbusk_add_help(<file.m>): a plug-in's help file, with the project's version
# filled in, beside the plug-ins and installed with them.
function(arbusk_add_help file)
  get_filename_component(name "${file}" NAME)
  configure_file("${file}" "${ARBUSK_MEX_DIR}/${name}" @ONLY)
  install(FILES "${ARBUSK_MEX_DIR}/${name}" DESTINATION . COMPONENT plugins)
endfunction()
