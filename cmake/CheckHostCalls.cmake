# cmake -DMODULES=<file;...> -DSTANDIN=<folder> -DDEF_DIR=<folder> -DOBJDUMP=<objdump>
#       -P CheckHostCalls.cmake
# The export lists the import libraries are made from name exactly the host
# calls the Windows plug-ins make, and the stand-in host's libmx.dll and
# libmex.dll export every one of them.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/PeTables.cmake")

foreach(host mx mex)
  set(used_${host} "")
endforeach()
foreach(module IN LISTS MODULES)
  pe_tables("${module}" "${OBJDUMP}" pe)
  foreach(host mx mex)
    list(APPEND used_${host} ${pe_IMPORTS_lib${host}.dll})
  endforeach()
endforeach()

foreach(host mx mex)
  def_exports("${DEF_DIR}/lib${host}.def" listed)
  list(REMOVE_DUPLICATES used_${host})
  list(SORT used_${host})
  set(sorted "${listed}")
  list(SORT sorted)
  if(NOT used_${host} STREQUAL sorted)
    set(unused "${sorted}")
    list(REMOVE_ITEM unused ${used_${host}})
    message(FATAL_ERROR "lib${host}.def lists ${listed}; the plug-ins import ${used_${host}} (listed, never imported: ${unused})")
  endif()
  pe_tables("${STANDIN}/lib${host}.dll" "${OBJDUMP}" standin)
  foreach(call IN LISTS listed)
    if(NOT call IN_LIST standin_EXPORTS)
      message(FATAL_ERROR "the stand-in lib${host}.dll does not export ${call}")
    endif()
  endforeach()
  message(STATUS "lib${host}.dll: the plug-ins import exactly ${listed}")
endforeach()
