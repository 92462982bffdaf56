#!/usr/bin/env bash
# Runs every benchmark of the release build on one core, one after another,
# keeps each one's output in build/benchmarks/<name>.txt, and writes the
# record of this processor, bench/results/<vendor>-<family>-<model>.md (e.g.
# amd-26-2.md): the processor's name, CPUID family and model, vector
# features, cache sizes, the date, the commit and the four tables. One file
# per processor, kept in the repository; a second run on the same processor
# replaces its file.
#   the norm kernels (every path and walk set beside the streaming limits),
#   the block search (every path beside a per-trial cblas_dgemm loop),
#   Vexlen in Octave (beside sqrt(sumsq), vecnorm and the do-nothing plug-in),
#   Tornquil in Octave (beside the per-trial BLAS loop, OpenBLAS on one thread),
#   then the two maps in Octave, each written beside the record as a table
#   (.md), every point (.csv) and a picture (.png), with their worst points in
#   the record itself:
#   the shape map of Vexlen (bench/vexlen_octave_map.m: <record>-map.*),
#     beside Vexlen built with the generic walk set pinned (build/generic-set),
#   the search map of Tornquil (bench/tornquil_octave_map.m: <record>-search-map.*).
# The machine should be otherwise idle: every figure is a ratio to a peer or
# a limit measured in the same run, but a busy memory bus still moves them.
#
#   scripts/benchmarks.sh [CORE]        (default core 3)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BENCH_PACKAGES[@]}"
core="${1:-3}"
[[ -x build/release/bench/vexlen_kernels_bench ]] || {
  echo "Build the release preset first: cmake --preset release && cmake --build --preset release" >&2
  exit 1
}
# The commit measured, taken before the maps rewrite their files in
# bench/results.
commit="$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
dirty=""
git diff --quiet HEAD 2>/dev/null || dirty=" (with changes not yet committed)"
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

# The processor, as /proc/cpuinfo and lscpu report it (family and model are
# CPUID's, with the extended fields folded in).
field() { awk -F': *' -v key="$1" '$1 ~ "^"key"[ \t]*$" { print $2; exit }' /proc/cpuinfo; }
vendor_id="$(field vendor_id)"
case "$vendor_id" in
  AuthenticAMD) vendor=amd ;;
  GenuineIntel) vendor=intel ;;
  *) vendor="$(echo "${vendor_id:-unknown}" | tr 'A-Z' 'a-z')" ;;
esac
family="$(field 'cpu family')"
model="$(field model)"
name="$(field 'model name')"
features="$(field flags | tr ' ' '\n' | grep -E '^(sse2|avx|avx2|fma|avx512(f|dq|vl|bw|cd|_vnni|_bf16|vbmi))$' | tr '\n' ' ')"
caches="$(lscpu -C=NAME,ONE-SIZE 2>/dev/null | awk 'NR > 1 { printf "%s %s, ", $1, $2 }' | sed 's/, $//')"
record="bench/results/${vendor}-${family:-unknown}-${model:-unknown}.md"
mkdir -p bench/results
# The maps write their files beside the record.
shape_map="${record%.md}-map"
search_map="${record%.md}-search-map"
# Vexlen with the generic walk set pinned, which the shape map times beside
# the plug-in's own choice: how far a processor that no set names is from
# this one's set.
cmake --preset release -B build/generic-set -DARBUSK_WALK_SET=Generic -DARBUSK_TESTS=OFF >/dev/null
cmake --build build/generic-set --target Vexlen_octave --parallel >/dev/null
mkdir -p "$out/generic-set"
cp build/generic-set/mex/Vexlen.mex "$out/generic-set/VexlenGeneric.mex"
run vexlen_map taskset -c "$core" octave-cli --no-history --norc bench/vexlen_octave_map.m "$shape_map"
run tornquil_map env OPENBLAS_NUM_THREADS=1 LD_LIBRARY_PATH="$openblas" \
  taskset -c "$core" octave-cli --no-history --norc bench/tornquil_octave_map.m "$search_map"
section() {
  printf '\n## %s\n\n```\n' "$1"
  # Google Benchmark's own table is long; the summary after it is what counts.
  if [[ "$2" == vexlen_kernels ]]; then
    sed -n '/^G elements of X per second/,$p' "$out/$2.txt"
  elif [[ "$2" == tornquil_search ]]; then
    sed -n '/^G pair-elements\/s of every path and set/,$p' "$out/$2.txt"
  else
    cat "$out/$2.txt"
  fi
  printf '```\n'
}
# A map's section of the record: its picture, a link to its every point, and
# what its own file says after its link to the CSV file, up to the table of
# every point (what the columns mean, then the tables of the worst points).
map_section() {
  local title="$1" file="$2" name
  name="$(basename "$file")"
  printf '\n## %s\n\n![%s](%s.png)\n\n' "$title" "$title" "$name"
  printf 'Every point: [%s.md](%s.md) (and [%s.csv](%s.csv)).\n' "$name" "$name" "$name" "$name"
  awk '/^### Every point/ { exit } shown { print } /^Every point, machine-readable/ { shown = 1 }' \
    "$file.md"
}
{
  echo "# Benchmarks on ${name:-an unnamed processor}"
  echo
  echo "- Processor: ${name:-unknown} (vendor ${vendor_id:-unknown}, CPUID family ${family:-?}, model ${model:-?})"
  echo "- Vector features: ${features:-unknown}"
  echo "- Caches: ${caches:-unknown}"
  echo "- Date: $(date -u +%Y-%m-%d), commit ${commit}${dirty}"
  echo "- Run: scripts/benchmarks.sh ${core} (one core, taskset -c ${core})"
  section "Norm kernels (bench/vexlen_kernels_bench)" vexlen_kernels
  section "Block search (bench/tornquil_search_bench)" tornquil_search
  section "Vexlen in Octave (bench/vexlen_octave_bench.m)" vexlen_octave
  section "Tornquil in Octave (bench/tornquil_octave_bench.m)" tornquil_octave
  map_section "Vexlen shape map in Octave (bench/vexlen_octave_map.m)" "$shape_map"
  map_section "Tornquil search map in Octave (bench/tornquil_octave_map.m)" "$search_map"
} >"$record"
echo "The outputs are in $out; the record of this processor is $record, its maps ${shape_map}.* and ${search_map}.*."
