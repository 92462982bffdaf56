#!/usr/bin/env bash
# Runs every benchmark of the release build on one core, one after another,
# and keeps each one's output in build/benchmarks/<name>.txt:
#   the norm kernels (every path beside the streaming limit),
#   the block search (every path beside a per-trial cblas_dgemm loop),
#   Vexlen in Octave (beside sqrt(sumsq), vecnorm and the do-nothing plug-in),
#   Tornquil in Octave (beside the per-trial BLAS loop, OpenBLAS on one thread).
# The machine should be otherwise idle: every figure is a ratio to a peer or
# a limit measured in the same run, but a busy memory bus still moves them.
#
#   scripts/benchmarks.sh [CORE]        (default core 3)
set -euo pipefail
cd "$(dirname "$0")/.."
core="${1:-3}"
[[ -x build/release/bench/vexlen_kernels_bench ]] || {
  echo "Build the release preset first: cmake --preset release && cmake --build --preset release" >&2
  exit 1
}
out="build/benchmarks"
mkdir -p "$out"
openblas=/usr/lib/x86_64-linux-gnu/openblas-pthread
run() {
  local name="$1"
  shift
  echo "=== $name"
  "$@" 2>&1 | tee "$out/$name.txt"
}
run vexlen_kernels taskset -c "$core" build/release/bench/vexlen_kernels_bench
run tornquil_search env OPENBLAS_NUM_THREADS=1 taskset -c "$core" build/release/bench/tornquil_search_bench
run vexlen_octave taskset -c "$core" octave-cli --no-history --norc bench/vexlen_octave_bench.m
run tornquil_octave env OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH="$openblas" \
  taskset -c "$core" octave-cli --no-history --norc bench/tornquil_octave_bench.m
echo "The outputs are in $out."
