#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the optimised Linux and
# Octave build with its tests (the Octave tests among them), the native tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# plug-ins with their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

jobs="$(nproc)"
for preset in release sanitize windows; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
echo "All tests passed."
