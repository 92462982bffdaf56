# cmake -DOBJDUMP=<objdump> -DFILES=<file;...> -P CheckNoFused.cmake
# Fails if the machine code of any of the files (plug-in modules, object
# files or static libraries) holds a fused multiply-add: the numerics define
# every product and every sum as its own rounded operation, and a compiler
# left free to contract would fuse them. The instructions, by machine:
#   x86-64:  vfmadd*, vfmsub*, vfnmadd*, vfnmsub* (FMA3, AVX-512), vfmaddsub*
#            and vfmsubadd*;
#   aarch64: fmadd, fmsub, fnmadd, fnmsub (scalar), fmla, fmls (vector, by
#            element or not).
cmake_minimum_required(VERSION 3.25)
set(fused "\t(vfn?m(add|sub)[0-9a-z]*|fn?m(add|sub)|fml[as])[ \t]")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} does not exist")
  endif()
  # A dump of its own for each file and each run: checks that run at once
  # (the plug-ins of the build, of the package, of the user's build) may
  # disassemble files of one name in one folder.
  get_filename_component(name "${file}" NAME)
  string(MD5 path_key "${file}")
  string(RANDOM LENGTH 8 run_key)
  set(dump "${CMAKE_CURRENT_BINARY_DIR}/${name}.${path_key}.${run_key}.disassembly")
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn "${file}" OUTPUT_FILE "${dump}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot disassemble ${file} with ${OBJDUMP}")
  endif()
  file(STRINGS "${dump}" lines REGEX "^ *[0-9a-f]+:\t")
  list(LENGTH lines count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} found no instructions in ${file}")
  endif()
  file(STRINGS "${dump}" found REGEX "${fused}")
  file(REMOVE "${dump}")
  if(found)
    list(LENGTH found bad)
    list(SUBLIST found 0 8 shown)
    list(JOIN shown "\n" shown)
    message(FATAL_ERROR "${file} holds ${bad} fused multiply-add instructions, e.g.:\n${shown}")
  endif()
  message(STATUS "${file}: ${count} instructions, none fused")
endforeach()
