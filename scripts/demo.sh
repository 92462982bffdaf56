#!/usr/bin/env bash
# The demonstration: builds the Octave plug-ins with the build script for
# users (build_plugins, which needs only Octave's mkoctfile and the C++
# compiler) into build/demo, then calls them in GNU Octave beside vecnorm and
# sqrt(sumsq), with timings taken there and then (scripts/demo_plugins.m),
# and ends with the self-check, arbusk_check.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages octave liboctave-dev make g++

# No command history: Octave would write it at exit into a folder that a new
# home folder does not have yet, and end with an error line.
octave=(octave-cli --no-gui --no-history --norc --quiet --no-window-system)
plugins="$PWD/build/demo"
log="$PWD/build/demo-build.log"
mkdir -p build
echo "Building the plug-ins with build_plugins into build/demo (log: build/demo-build.log)"
start=$SECONDS
if ! "${octave[@]}" --eval "addpath('$PWD/scripts'); build_plugins('$plugins')" >"$log" 2>&1; then
  cat "$log" >&2
  echo "scripts/demo.sh: build_plugins failed" >&2
  exit 1
fi
echo "Built in $((SECONDS - start)) s."
echo
"${octave[@]}" --eval "addpath('$PWD/scripts'); addpath('$plugins'); run('$PWD/scripts/demo_plugins.m')"
