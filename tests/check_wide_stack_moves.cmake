# cmake -DMODULE=<file> -DOBJDUMP=<objdump> [-DREQUIRE_ZMM=ON] -P check_wide_stack_moves.cmake
# Fails if the module's code holds an aligned move of a 32- or 64-byte
# register (vmovapd, vmovaps, vmovdqa, vmovdqa32, vmovdqa64 with a ymm or zmm
# register) whose memory operand is on the stack (addressed from rsp or
# rbp): 64-bit Windows keeps the stack only 16-byte aligned, so such a move
# can fault. The wide paths' sources are assembled with
# -Wa,-muse-unaligned-vector-move for this; the check reads what came out.
# With -DREQUIRE_ZMM=ON it also fails unless the module holds 512-bit code at
# all, so that it cannot pass on a build that left the AVX-512 kernels out.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${MODULE}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${MODULE} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*vmov(apd|aps|dqa|dqa32|dqa64)[ \t][^\n]*%[yz]mm[0-9]+[^\n]*\\(%r[sb]p[^\n]*" moves "${listing}")
string(REGEX MATCHALL "[^\n]*vmov(apd|aps|dqa|dqa32|dqa64)[ \t][^\n]*\\(%r[sb]p[^\n]*%[yz]mm[0-9]+[^\n]*" stores "${listing}")
list(APPEND moves ${stores})
if(moves)
  list(REMOVE_DUPLICATES moves)
  list(LENGTH moves count)
  list(JOIN moves "\n" shown)
  message(FATAL_ERROR "${MODULE}: ${count} aligned wide moves address the stack:\n${shown}")
endif()
string(REGEX MATCHALL "%zmm[0-9]+" wide "${listing}")
string(REGEX MATCHALL "%ymm[0-9]+" ymm "${listing}")
if(REQUIRE_ZMM AND (NOT wide OR NOT ymm))
  message(FATAL_ERROR "${MODULE} holds no 512-bit or no 256-bit code: the wide kernels are missing")
endif()
list(LENGTH wide zmmCount)
message(STATUS "${MODULE}: no aligned wide move addresses the stack (${zmmCount} zmm operands)")
