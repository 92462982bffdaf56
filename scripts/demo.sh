#!/usr/bin/env bash
# The main job: build the plug-ins and call them in GNU Octave on sample data.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release --parallel "$(nproc)" --target Vexlen_octave Tornquil_octave
# No command history: Octave would write it at exit into a folder that a new
# home folder does not have yet, and end with an error line.
octave-cli --no-gui --no-history --norc --quiet --no-window-system \
  --eval "addpath('$PWD/build/release/mex'); addpath('$PWD/tests/octave'); run('$PWD/scripts/demo_plugins.m')"
