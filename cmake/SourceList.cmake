# arbusk_check_source_list(<plug-in> TARGETS <target>...)
#
# The builds outside CMake (the build script for users and the Octave
# package) compile the files that plugin_sources.txt lists. This holds that
# list to the targets: the files it lists for <plug-in> and for this machine
# (ARBUSK_MACHINE, or any) must be exactly the sources of the given targets,
# and each file's own flags there must be exactly the compile options CMake
# gives that file (the unaligned-move option of 64-bit Windows aside, which
# the build script adds itself). Configuring stops when they differ.
function(arbusk_check_source_list plugin)
  cmake_parse_arguments(PARSE_ARGV 1 CHECK "" "" "TARGETS")
  set(built "")
  foreach(target IN LISTS CHECK_TARGETS)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${folder}")
      file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${path}")
      get_source_file_property(options "${folder}/${source}" DIRECTORY "${folder}" COMPILE_OPTIONS)
      if(NOT options)
        set(options "")
      endif()
      list(REMOVE_ITEM options ${ARBUSK_WINDOWS_WIDE_FLAGS})
      string(REPLACE ";" " " options "${options}")
      list(APPEND built "${path} [${options}]")
    endforeach()
  endforeach()

  file(STRINGS "${PROJECT_SOURCE_DIR}/plugin_sources.txt" lines REGEX "^[^#]")
  set(listed "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields count)
    if(count LESS 3)
      message(FATAL_ERROR "plugin_sources.txt: a line names a plug-in, a file and its machines: ${line}")
    endif()
    list(POP_FRONT fields name path machine)
    if(NOT machine MATCHES "^(any|x86_64|aarch64)$")
      message(FATAL_ERROR "plugin_sources.txt: machines are any, x86_64 or aarch64: ${line}")
    endif()
    if(NOT name STREQUAL plugin OR NOT (machine STREQUAL "any" OR machine STREQUAL ARBUSK_MACHINE))
      continue()
    endif()
    string(REPLACE ";" " " flags "${fields}")
    list(APPEND listed "${path} [${flags}]")
  endforeach()

  list(SORT built)
  list(REMOVE_DUPLICATES built)
  list(SORT listed)
  if(NOT "${built}" STREQUAL "${listed}")
    message(FATAL_ERROR "plugin_sources.txt lists for ${plugin} on ${ARBUSK_MACHINE}: ${listed}\n"
                        "but its CMake targets compile: ${built}")
  endif()
endfunction()
