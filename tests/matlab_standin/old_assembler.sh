#!/bin/sh
# old_assembler.sh <compiler> [arguments...]
# The compiler, as one whose assembler predates binutils 2.38: a call that
# passes -muse-unaligned-vector-move to the assembler fails as it would
# there; any other runs the compiler.
compiler="$1"
shift
for argument in "$@"; do
  case "$argument" in
    -Wa,*-muse-unaligned-vector-move*)
      echo "Assembler messages:" >&2
      echo "Error: unrecognized option '-muse-unaligned-vector-move'" >&2
      exit 1 ;;
  esac
done
exec "$compiler" "$@"
