# cmake -DOCTAVE=<octave-cli> -DPACKAGE=<arbusk-x.y.z.tar.gz> -DVERSION=<x.y.z>
#       -DWORK_DIR=<folder> -DNM=<nm> -DOBJDUMP=<objdump> -P package_test.cmake
# The Octave package as a user meets it: installed into a package prefix of
# its own (with a home folder of its own, so nothing outside WORK_DIR is
# touched), loaded in a fresh Octave, its help files' test blocks and a check
# of the bits against the in-order sum of squares (in_order_norms.m) and its
# self-check (arbusk_check) run, its licence, changes, readme and plug-ins'
# exports checked, and their code for fused multiply-adds, then
# uninstalled.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/home")
set(prefix "${WORK_DIR}/packages")
set(setup "pkg ('prefix', '${prefix}', '${prefix}'); pkg ('local_list', '${WORK_DIR}/local_list'); pkg ('global_list', '${WORK_DIR}/global_list');")

function(run_octave step code)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR}/home
            ${OCTAVE} --no-gui --no-history --norc --quiet --no-window-system --eval "${setup} ${code}"
    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (status ${status})")
  endif()
endfunction()

run_octave("installing"
  "assert (isempty (pkg ('list'))); pkg ('install', '-local', '${PACKAGE}');")

get_filename_component(tests "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
run_octave("loading and testing" "
  pkg load arbusk;
  listed = pkg ('list');
  assert (numel (listed) == 1 && strcmp (listed{1}.name, 'arbusk') && strcmp (listed{1}.version, '${VERSION}'));
  for name = {'Vexlen', 'Tornquil'}
    assert (strncmp (which (name{1}), '${prefix}/', numel ('${prefix}/')));
    assert (strcmp (which (name{1})(end-3:end), '.mex'), 'not the plug-in: %s', which (name{1}));
    assert (! isempty (strfind (evalc (['help ', name{1}]), 'Arbusk ${VERSION}')));
  end
  addpath ('${tests}');
  run_octave_tests ('Vexlen', 'Tornquil');
  rand ('seed', 11);
  X = rand (300, 7, 5) - 0.5;
  for d = 1:3
    assert (isequal (typecast (Vexlen (X, d)(:), 'uint64'), typecast (in_order_norms (X, d)(:), 'uint64')));
  end
  disp ('Vexlen equals the squares added in order, bit for bit, along each dimension');
  assert (strncmp (which ('arbusk_check'), '${prefix}/', numel ('${prefix}/')));
  assert (arbusk_check ());")

# The licence and the changes came along, as the package's COPYING and NEWS,
# and the readme for users, in its doc folder.
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
foreach(pair "LICENSE;packinfo/COPYING" "CHANGELOG.md;packinfo/NEWS" "docs/user/README.md;doc/README.md")
  list(GET pair 0 ours)
  list(GET pair 1 theirs)
  set(installed "${prefix}/arbusk-${VERSION}/${theirs}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "the installed package has no ${theirs}")
  endif()
  file(SHA256 "${source_dir}/${ours}" expected)
  file(SHA256 "${installed}" found)
  if(NOT found STREQUAL expected)
    message(FATAL_ERROR "the installed package's ${theirs} is not ${ours}")
  endif()
endforeach()

file(GLOB_RECURSE plugins "${prefix}/*.mex")
list(LENGTH plugins count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "the installed package holds ${count} plug-ins: ${plugins}")
endif()
foreach(plugin IN LISTS plugins)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODULE=${plugin} -DNM=${NM} -DOBJDUMP=${OBJDUMP} -DSTATIC_RUNTIME=ON -DSTRIPPED=ON
            -P "${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckExports.cmake"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${plugin}: the export check failed")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} "-DFILES=${plugins}"
          -P "${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckNoFused.cmake"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed package's plug-ins hold fused multiply-adds")
endif()

run_octave("uninstalling" "pkg uninstall -local arbusk; assert (isempty (pkg ('list')));")
file(GLOB_RECURSE left "${prefix}/*")
if(left)
  message(FATAL_ERROR "left after uninstalling: ${left}")
endif()
message(STATUS "arbusk ${VERSION}: installed, loaded, tested and uninstalled")
