# cmake -DNM=<nm> "-DOBJECTS=<object;...>" "-DUNITS=<unit;...>" -P CheckSealedObjects.cmake
#
# The code of a vector-unit path is compiled with that path's instruction
# set, so none of it may be taken by another unit: a weak copy of an inline
# function in the AVX-512 unit, say, is the copy that the linker keeps when
# it meets that unit first, and then runs on processors without AVX-512.
# Each path's unit must therefore define no symbol that another unit could
# take (weak, unique or global) except its own entry points, named below.
#
# UNITS names the per-path sources to check (kernels_avx512, search_sse2,
# ...: the file name without .cpp; the path is the part after the last
# underscore), OBJECTS every object file of the libraries that hold them
# (others are ignored). Each unit must have at least one object (a unit may
# be compiled into more than one library); every one is read.

# The entry points a path's unit may define, as regular expressions on the
# demangled names: @Path@ stands for the unit's path as the names spell it
# (Scalar, Sse2, Avx2, Avx512, Neon), @path@ for it in lower case.
set(entry_points
  "k@Path@NormWalks"
  "ScanFunctions@Path@\\(ScanBuild\\)")
# AddressSanitizer gives each global variable an indicator of the same
# name, which it checks for definitions in more than one module.
set(entry_prefixes "" "__odr_asan[._]")
# Data that any unit may define, each copy the same bytes and none of it
# code: the type descriptions that clang's function check
# (UndefinedBehaviorSanitizer) emits for the function types of the walks,
# and the pointer to the C++ personality routine that a unit's unwind
# tables name where AddressSanitizer's cleanups of the scopes of inlined
# arrays give it landing pads.
set(shared_data "typeinfo (name )?for .*" "DW\\.ref\\.__gxx_personality_v0")

cmake_minimum_required(VERSION 3.25)
if(NOT NM OR NOT OBJECTS OR NOT UNITS)
  message(FATAL_ERROR "CheckSealedObjects.cmake needs NM, OBJECTS and UNITS")
endif()

set(failures "")
set(checked 0)
foreach(unit IN LISTS UNITS)
  string(REGEX REPLACE ".*_" "" path "${unit}")
  string(SUBSTRING "${path}" 0 1 first)
  string(SUBSTRING "${path}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(Path "${first}${rest}")
  set(allowed "")
  foreach(prefix IN LISTS entry_prefixes)
    foreach(entry IN LISTS entry_points)
      string(REPLACE "@Path@" "${Path}" entry "${entry}")
      string(REPLACE "@path@" "${path}" entry "${entry}")
      list(APPEND allowed "${prefix}${entry}")
    endforeach()
  endforeach()
  list(JOIN allowed "|" allowed)
  set(allowed "^(${allowed})$")
  list(JOIN shared_data "|" shared)
  set(shared "^(${shared})$")

  set(objects "")
  foreach(object IN LISTS OBJECTS)
    get_filename_component(name "${object}" NAME)
    if(name MATCHES "^${unit}\\.cpp\\.(o|obj)$")
      list(APPEND objects "${object}")
    endif()
  endforeach()
  if(NOT objects)
    message(FATAL_ERROR "no object file of ${unit}.cpp among: ${OBJECTS}")
  endif()

  foreach(object IN LISTS objects)
    # BSD format, demangled: the value, the type letter, then the name.
    execute_process(COMMAND ${NM} -C --defined-only "${object}"
      OUTPUT_VARIABLE symbols ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot read the symbols of ${object}: ${errors}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
    set(found "")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.*)$")
        continue()
      endif()
      set(type "${CMAKE_MATCH_1}")
      set(symbol "${CMAKE_MATCH_2}")
      # Lower-case letters are local symbols, except u (unique global), v
      # and w (weak) and i (indirect function); every upper-case letter is
      # global or weak.
      if(NOT type MATCHES "^[A-Zuvwi]$")
        continue()
      endif()
      if(symbol MATCHES "${allowed}")
        list(APPEND found "${symbol}")
        continue()
      endif()
      if(type MATCHES "^[VR]$" AND symbol MATCHES "${shared}")
        continue()
      endif()
      string(APPEND failures "\n  ${object}: ${type} ${symbol}")
    endforeach()
    if(NOT found)
      string(APPEND failures "\n  ${object}: none of its entry points (${allowed}) is defined")
    endif()
    math(EXPR checked "${checked} + 1")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Per-path units define symbols that another unit could take:${failures}")
endif()
message(STATUS "${checked} per-path object files define their own entry points and nothing else that links")
