# cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DNAME=<archive name> -DWORK_DIR=<folder>
#       -DSOURCE_DIR=<top of the tree> -DVERSION=<x.y.z> -DEXPECTED=<file;...>
#       -DNM=<nm> -DOBJDUMP=<objdump> -DSTATIC_RUNTIME=<ON|OFF> -DDLLS=<dll;...>
#       -DSTRIPPED=<ON|OFF> -P CheckArchive.cmake
# Makes the release archive NAME.zip with CPack, unpacks it into
# WORK_DIR/unpacked and fails unless it holds exactly the folder NAME with
# the EXPECTED files: the readme for users (docs/user/README.md), the
# licence, the changes and the self-check (scripts/arbusk_check.m) as in the
# source tree, help files that name the version, and plug-ins that pass the
# export check (cmake/CheckExports.cmake), without debug sections where
# STRIPPED (the build types that ship: all but Debug and RelWithDebInfo).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CPACK} --config "${CONFIG}" -B "${WORK_DIR}/out"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(archive "${WORK_DIR}/out/${NAME}.zip")
if(NOT status EQUAL 0 OR NOT EXISTS "${archive}")
  message(FATAL_ERROR "CPack made no ${NAME}.zip:\n${output}")
endif()

set(unpacked "${WORK_DIR}/unpacked")
file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${unpacked}")
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT found)
list(TRANSFORM EXPECTED PREPEND "${NAME}/" OUTPUT_VARIABLE expected)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${NAME}.zip holds ${found}; expected exactly ${expected}")
endif()

foreach(pair "README.md;docs/user/README.md" "LICENSE;LICENSE" "CHANGELOG.md;CHANGELOG.md"
             "arbusk_check.m;scripts/arbusk_check.m")
  list(GET pair 0 file)
  list(GET pair 1 origin)
  file(SHA256 "${SOURCE_DIR}/${origin}" source)
  file(SHA256 "${unpacked}/${NAME}/${file}" packed)
  if(NOT source STREQUAL packed)
    message(FATAL_ERROR "${NAME}.zip: ${file} differs from the source tree's ${origin}")
  endif()
endforeach()
file(STRINGS "${unpacked}/${NAME}/CHANGELOG.md" entry REGEX "^## ${VERSION} \\(")
if(NOT entry)
  message(FATAL_ERROR "${NAME}.zip: CHANGELOG.md has no entry for ${VERSION}")
endif()
foreach(file IN LISTS EXPECTED)
  if(file MATCHES "\\.m$" AND NOT file STREQUAL "arbusk_check.m")
    file(STRINGS "${unpacked}/${NAME}/${file}" stated REGEX "part of Arbusk ${VERSION}\\.$")
    if(NOT stated)
      message(FATAL_ERROR "${NAME}.zip: ${file} does not state the version ${VERSION}")
    endif()
  endif()
endforeach()
foreach(file IN LISTS EXPECTED)
  if(file MATCHES "\\.mex[a-z0-9]*$")
    execute_process(
      COMMAND ${CMAKE_COMMAND} "-DMODULE=${unpacked}/${NAME}/${file}" -DNM=${NM} -DOBJDUMP=${OBJDUMP}
              -DSTATIC_RUNTIME=${STATIC_RUNTIME} "-DDLLS=${DLLS}" "-DDEF_DIR=${SOURCE_DIR}/cmake" -DSTRIPPED=${STRIPPED}
              -P "${CMAKE_CURRENT_LIST_DIR}/CheckExports.cmake"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NAME}.zip: ${file} fails the export check:\n${output}")
    endif()
  endif()
endforeach()
message(STATUS "${NAME}.zip holds exactly: ${EXPECTED}")
