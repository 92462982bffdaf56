#!/usr/bin/env bash
# A long fuzzing run of the fuzz preset's targets (all three, or those
# named): each runs as PROCESSES processes with the seeds 1 to PROCESSES, of
# RUNS executions each, sharing one corpus (build/fuzz/long/<target>) that
# starts from the seed corpus in tests/fuzz/corpus. Prints the executions
# that each target ran in all. At a finding it stops with status 1; the input
# that shows it is in build/fuzz/long/artifacts and belongs in the seed corpus
# once the fault is mended.
#
#   scripts/fuzz_long.sh [RUNS [PROCESSES [TARGET...]]]   (default 2600000 4)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-2600000}"
processes="${2:-4}"
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(vexlen_fuzz tornquil_fuzz kernels_fuzz)

. scripts/packages.sh
ensure_packages cmake make "${FUZZ_PACKAGES[@]}"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz --parallel "$(nproc)" > /dev/null
long="build/fuzz/long"
mkdir -p "$long/artifacts"
for target in "${targets[@]}"; do
  mkdir -p "$long/$target"
  pids=()
  for ((seed = 1; seed <= processes; ++seed)); do
    "build/fuzz/tests/fuzz/$target" -seed="$seed" -runs="$runs" -timeout=20 -rss_limit_mb=2048 \
      -max_len=4096 -print_final_stats=1 -artifact_prefix="$long/artifacts/$target-" \
      "$long/$target" "tests/fuzz/corpus/$target" > "$long/$target-$seed.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  total=0
  for ((seed = 1; seed <= processes; ++seed)); do
    count="$(sed -n 's/^stat::number_of_executed_units: *//p' "$long/$target-$seed.log")"
    total=$((total + ${count:-0}))
  done
  echo "$target: $total executions in $processes processes"
  if [[ $failed -ne 0 ]]; then
    echo "$target found a fault: see $long/$target-*.log and $long/artifacts" >&2
    exit 1
  fi
done
