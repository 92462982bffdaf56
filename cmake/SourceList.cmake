# The source files of the plug-ins and the flags of single files, from
# plugin_sources.txt: the one list that the CMake targets, the build script
# for users (scripts/build_plugins.m) and the Octave package
# (cmake/OctavePackage.cmake) all build from. Included by Simd.cmake, which
# adjusts the flags to the compiler and the platform (arbusk_file_options).
#
# One source a line: the plug-in, the file (from the top of the tree), the
# machines that compile it (any, x86_64 or aarch64), then the file's own
# flags. Read here for this machine (ARBUSK_MACHINE).
set(arbusk_source_list "${PROJECT_SOURCE_DIR}/plugin_sources.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arbusk_source_list}")
file(STRINGS "${arbusk_source_list}" arbusk_source_lines REGEX "^[ \t]*[^# \t]")
# ARBUSK_LISTED: "<plug-in>|<file>" for each line of this machine, in the
# list's order; ARBUSK_LISTED_FLAGS_<file>: that file's flags.
set(ARBUSK_LISTED "")
foreach(line IN LISTS arbusk_source_lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  if(count LESS 3)
    message(FATAL_ERROR "plugin_sources.txt: a line names a plug-in, a file and its machines: ${line}")
  endif()
  list(POP_FRONT fields plugin file machine)
  if(NOT machine MATCHES "^(any|x86_64|aarch64)$")
    message(FATAL_ERROR "plugin_sources.txt: machines are any, x86_64 or aarch64: ${line}")
  endif()
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${file}")
    message(FATAL_ERROR "plugin_sources.txt lists ${file}, which does not exist")
  endif()
  if(NOT (machine STREQUAL "any" OR machine STREQUAL ARBUSK_MACHINE))
    continue()
  endif()
  if(DEFINED ARBUSK_LISTED_FLAGS_${file} AND NOT "${ARBUSK_LISTED_FLAGS_${file}}" STREQUAL "${fields}")
    message(FATAL_ERROR "plugin_sources.txt gives ${file} two sets of flags: "
                        "${ARBUSK_LISTED_FLAGS_${file}} and ${fields}")
  endif()
  set(ARBUSK_LISTED_FLAGS_${file} "${fields}")
  list(APPEND ARBUSK_LISTED "${plugin}|${file}")
endforeach()

# arbusk_listed_sources(<out> <plug-in regex> <file regex>)
#
# The files listed for this machine whose plug-in and path (from the top of
# the tree) match the expressions, in the list's order and each once, as
# absolute paths. Each file's flags become its compile options, in the
# directory of the call (which must add the files to a target).
function(arbusk_listed_sources out plugins files)
  set(found "")
  foreach(entry IN LISTS ARBUSK_LISTED)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 plugin)
    list(GET entry 1 file)
    if(plugin MATCHES "^(${plugins})$" AND file MATCHES "${files}")
      list(APPEND found "${PROJECT_SOURCE_DIR}/${file}")
      arbusk_file_options(options ${ARBUSK_LISTED_FLAGS_${file}})
      set_source_files_properties("${PROJECT_SOURCE_DIR}/${file}" PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  if(NOT found)
    message(FATAL_ERROR "plugin_sources.txt lists no file of ${plugins} matching ${files} for ${ARBUSK_MACHINE}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
