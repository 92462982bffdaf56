# cmake -DSOURCE_DIR=<top of the tree> -DWORK_DIR=<folder> -DOUTPUT=<file.tar.gz>
#       -DVERSION=<x.y.z> -DHELP_DIR=<folder of the help files>
#       -P OctavePackage.cmake
# Makes the GNU Octave package arbusk-<version>.tar.gz: DESCRIPTION, COPYING
# (the licence), NEWS (the changes), INDEX, doc/README.md (the readme for
# users), inst/ with the help files and their test blocks and the self-check
# arbusk_check.m, and src/ with the plug-ins' sources (those of
# plugin_sources.txt, the Octave bridge and the headers beside them) and
# a Makefile, which `pkg install` runs.
cmake_minimum_required(VERSION 3.25)

set(name arbusk)
set(stage "${WORK_DIR}/${name}-${VERSION}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${stage}/inst" "${stage}/src")

# The list: plug-ins in their order, each with its files (by the machines
# that compile them: any, x86_64 or aarch64) and their flags.
file(STRINGS "${SOURCE_DIR}/plugin_sources.txt" lines)
set(plugins "")
set(all_sources "")
set(machines any x86_64 aarch64)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  separate_arguments(fields UNIX_COMMAND "${line}")
  list(LENGTH fields count)
  if(count LESS 3)
    message(FATAL_ERROR "plugin_sources.txt: a line names a plug-in, a file and its machines: ${line}")
  endif()
  list(POP_FRONT fields plugin source machine)
  if(NOT machine IN_LIST machines)
    message(FATAL_ERROR "plugin_sources.txt: machines are any, x86_64 or aarch64: ${line}")
  endif()
  if(NOT plugin IN_LIST plugins)
    list(APPEND plugins ${plugin})
    foreach(m IN LISTS machines)
      set(sources_${plugin}_${m} "")
    endforeach()
  endif()
  list(APPEND sources_${plugin}_${machine} "${source}")
  if(source IN_LIST all_sources)
    continue()
  endif()
  list(APPEND all_sources "${source}")
  string(REPLACE ";" " " flags_${source} "${fields}")
endforeach()
set(bridge octave/bridge_700.cpp)
list(APPEND all_sources ${bridge})
foreach(plugin IN LISTS plugins)
  list(APPEND sources_${plugin}_any ${bridge})
endforeach()
set(flags_${bridge} "")

# Each source, and the headers of the folders that hold the sources: a
# machine's files include headers that another machine's compiler would not
# list (the package is built wherever it is installed, from the same files).
set(files "")
foreach(source IN LISTS all_sources)
  list(APPEND files "${source}")
  get_filename_component(folder "${source}" DIRECTORY)
  file(GLOB headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h")
  list(APPEND files ${headers})
endforeach()
list(REMOVE_DUPLICATES files)
list(SORT files)
foreach(file IN LISTS files)
  get_filename_component(folder "${file}" DIRECTORY)
  file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${stage}/src/${folder}")
endforeach()
file(COPY "${SOURCE_DIR}/cmake/mex.map" DESTINATION "${stage}/src")

# The Makefile. pkg install copies the package's inst/ folder into place
# after running make, so the plug-ins are built into it: there they share a
# folder with their help files, which Octave needs for `help` and so that
# the help file does not hide the plug-in.
set(objects_of "")
set(rules "")
foreach(source IN LISTS all_sources)
  string(REGEX REPLACE "\\.[^.]*$" ".o" object "${source}")
  set(object_${source} "${object}")
  if(NOT flags_${source} STREQUAL "")
    string(APPEND rules "${object}: FILE_FLAGS := ${flags_${source}}\n")
  endif()
endforeach()
set(targets "")
set(links "")
set(all_objects "")
foreach(plugin IN LISTS plugins)
  foreach(m IN LISTS machines)
    set(objects "")
    foreach(source IN LISTS sources_${plugin}_${m})
      list(APPEND objects "${object_${source}}")
    endforeach()
    list(APPEND all_objects ${objects})
    list(JOIN objects " " objects)
    string(APPEND links "${plugin}_OBJECTS_${m} := ${objects}\n")
  endforeach()
  list(APPEND targets "$(OUT)/${plugin}.mex")
  string(APPEND links "${plugin}_OBJECTS := $(${plugin}_OBJECTS_any) $(${plugin}_OBJECTS_$(MACHINE))\n")
  string(APPEND links "$(OUT)/${plugin}.mex: $(${plugin}_OBJECTS)\n")
  string(APPEND links "\t$(LINK) -o $@ $^ $(EXPORTS)\n\n")
endforeach()
list(REMOVE_DUPLICATES all_objects)
list(JOIN all_objects " " all_objects)
list(JOIN targets " " targets)
file(WRITE "${stage}/src/Makefile" "\
# Builds the plug-ins of the ${name} package with Octave's mkoctfile; `pkg
# install` runs it. Made from the project's plugin_sources.txt.
#
# The results are defined to the bit: no fused multiply-add, no fast-math.
# The kernels are written for -O3 (mkoctfile's own -O2 leaves their short
# fixed loops rolled, at about half the speed). Each plug-in exports
# mexFunction alone (hidden visibility and mex.map), carries its own copy
# of the C++ runtime and no debug information (-g0, and -s at the link).
MKOCTFILE ?= mkoctfile
OUT := ../inst
# The machine's own files beside those of every machine: x86_64 or aarch64.
MACHINE := $(shell uname -m)
ifeq ($(MACHINE),arm64)
MACHINE := aarch64
endif
STRICT := -O3 -g0 -std=c++17 -ffp-contract=off -fno-fast-math -fvisibility=hidden -fvisibility-inlines-hidden
BASE_CXXFLAGS := $(shell $(MKOCTFILE) -p CXXFLAGS)
BASE_LDFLAGS := $(shell $(MKOCTFILE) -p LDFLAGS)
LINK = LDFLAGS=\"$(BASE_LDFLAGS) -static-libgcc -static-libstdc++ -s\" $(MKOCTFILE) --mex
EXPORTS := -Wl,--version-script=mex.map

all: ${targets}

# A file's own flags.
${rules}
%.o: %.cpp
\tCXXFLAGS=\"$(BASE_CXXFLAGS) $(STRICT) $(FILE_FLAGS)\" $(MKOCTFILE) --mex -c -I. $< -o $@

${links}clean:
\trm -f ${all_objects} ${targets}

.PHONY: all clean
")

# The help files (with the version filled in), the description, the
# licence, the changes and the index. The date is that of the version's
# entry in the changes.
foreach(plugin IN LISTS plugins)
  file(COPY "${HELP_DIR}/${plugin}.m" DESTINATION "${stage}/inst")
endforeach()
file(COPY "${SOURCE_DIR}/scripts/arbusk_check.m" DESTINATION "${stage}/inst")
file(MAKE_DIRECTORY "${stage}/doc")
file(COPY_FILE "${SOURCE_DIR}/docs/user/README.md" "${stage}/doc/README.md")
file(READ "${SOURCE_DIR}/CHANGELOG.md" changes)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT changes MATCHES "\n## ${version_pattern} \\(([0-9]+-[0-9]+-[0-9]+)\\)")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${VERSION} (<date>)\"")
endif()
set(DATE "${CMAKE_MATCH_1}")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${stage}/COPYING")
file(COPY_FILE "${SOURCE_DIR}/CHANGELOG.md" "${stage}/NEWS")
file(WRITE "${stage}/DESCRIPTION" "\
Name: ${name}
Version: ${VERSION}
Date: ${DATE}
Author: The Arbusk developers
Maintainer: The Arbusk developers
Title: Reproducible Euclidean norms and randomized block dot-product search
Description: Vexlen computes the Euclidean norms of the vectors of an N-D
 real double array along one dimension, fast, with the bits of one in-order
 sum on every machine: the squares added in index order, each square and
 sum a separate double operation, then the square root (not correctly
 rounded, no scaling; the magnitudes where nothing is summed). Tornquil
 runs randomized trials that search blocks of a pool matrix for the
 largest dot product against a probe matrix. arbusk_check checks both.
Depends: octave (>= 7.0.0)
License: BSD-3-Clause
")
set(index "${name} >> Reproducible Euclidean norms and randomized block dot-product search\nFunctions\n")
foreach(plugin IN LISTS plugins)
  string(APPEND index " ${plugin}\n")
endforeach()
string(APPEND index " arbusk_check\n")
file(WRITE "${stage}/INDEX" "${index}")

file(REMOVE "${OUTPUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf "${OUTPUT}" "${name}-${VERSION}"
  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot write ${OUTPUT}")
endif()
