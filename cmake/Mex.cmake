# arbusk_add_mex(<target> OUTPUT_NAME <name> SUFFIX <suffix> [UNRESOLVED] [NO_INSTALL]
#                [OUTPUT_DIRECTORY <dir>] [COMPONENT <component>]
#                SOURCES <src>... LIBRARIES <lib>...)
#
# A plug-in module: no name prefix, the host's file suffix, `mexFunction` as
# its only export, and (by default) libgcc and libstdc++ linked in. Host
# calls resolve against the libraries given, or, with UNRESOLVED, against the
# host process when it loads the module. Modules go to the shared plug-in
# folder, or to OUTPUT_DIRECTORY, and install as part of COMPONENT (by default
# `plugins`, the files of a platform's archive) unless NO_INSTALL (modules for
# tests and benchmarks). Installed modules are linked without symbols or
# debug sections (the static C++ runtime brings its own) unless the build
# type asks for debug information: ARBUSK_STRIP_PLUGINS.
if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  set(ARBUSK_STRIP_PLUGINS OFF)
else()
  set(ARBUSK_STRIP_PLUGINS ON)
endif()
function(arbusk_add_mex target)
  cmake_parse_arguments(PARSE_ARGV 1 MEX "UNRESOLVED;NO_INSTALL"
                        "OUTPUT_NAME;SUFFIX;OUTPUT_DIRECTORY;COMPONENT" "SOURCES;LIBRARIES")
  if(NOT MEX_OUTPUT_DIRECTORY)
    set(MEX_OUTPUT_DIRECTORY "${ARBUSK_MEX_DIR}")
  endif()
  if(NOT MEX_COMPONENT)
    set(MEX_COMPONENT plugins)
  endif()
  add_library(${target} MODULE ${MEX_SOURCES})
  target_link_libraries(${target} PRIVATE ${MEX_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${MEX_OUTPUT_NAME}
    SUFFIX ${MEX_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIRECTORY}"
    RUNTIME_OUTPUT_DIRECTORY "${MEX_OUTPUT_DIRECTORY}"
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
  if(ARBUSK_STRIP_PLUGINS AND NOT MEX_NO_INSTALL)
    target_link_options(${target} PRIVATE -s)
  endif()
  # Installed plug-ins of every host share one folder with the help files.
  if(NOT MEX_NO_INSTALL)
    install(TARGETS ${target}
      LIBRARY DESTINATION . COMPONENT ${MEX_COMPONENT}
      RUNTIME DESTINATION . COMPONENT ${MEX_COMPONENT})
  endif()
endfunction()

# arbusk_add_help(<file.m>): a plug-in's help file, with the project's version
# filled in, beside the plug-ins and installed with them.
function(arbusk_add_help file)
  get_filename_component(name "${file}" NAME)
  configure_file("${file}" "${ARBUSK_MEX_DIR}/${name}" @ONLY)
  install(FILES "${ARBUSK_MEX_DIR}/${name}" DESTINATION . COMPONENT plugins)
endfunction()

# arbusk_add_pinned_mexes(<name> GATEWAY <source> LIBRARIES <lib>...)
#
# Test builds of plug-in <name> whose vector-unit path is pinned below the
# widest: for each path of ARBUSK_PINNED_PATHS (scalar, SSE2 and AVX2; on
# 64-bit ARM scalar), the gateway compiled with
# ARBUSK_SIMD_PATH set to it, as <name><suffix> in the folder mex-<path> of
# the build tree (the path in lower case), target <name>_<path>. They are not
# installed. A pinned path that the processor lacks falls back to the next
# narrower one.
function(arbusk_add_pinned_mexes name)
  cmake_parse_arguments(PARSE_ARGV 1 PIN "" "GATEWAY" "LIBRARIES")
  foreach(path IN LISTS ARBUSK_PINNED_PATHS)
    string(TOLOWER ${path} folder)
    add_library(${name}_gateway_${folder} OBJECT ${PIN_GATEWAY})
    target_link_libraries(${name}_gateway_${folder} PUBLIC host_api)
    target_compile_definitions(${name}_gateway_${folder} PRIVATE ARBUSK_SIMD_PATH=${path})
    arbusk_add_mex(${name}_${folder} OUTPUT_NAME ${name} SUFFIX ${ARBUSK_MEX_SUFFIX} NO_INSTALL
      OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/mex-${folder}"
      SOURCES $<TARGET_OBJECTS:${name}_gateway_${folder}>
      LIBRARIES ${PIN_LIBRARIES})
  endforeach()
endfunction()
