#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the optimised Linux and
# Octave build with its tests (the Octave tests among them), the native tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows
# plug-ins with their tests under Wine, a bounded run of each fuzz target
# (clang, libFuzzer), the 64-bit ARM plug-ins cross-built with their tests
# (and again under the sanitizers) under qemu, the native tests again on
# emulated x86-64 processors without the wider units (unoptimised here, and
# optimised in the release preset), and Octave on arm64 in an emulated
# Debian root (scripts/test_arm64_octave.sh). Then it gathers every
# platform's plug-ins and the help files in build/plugins.
#
# Builds and tests run $(nproc) jobs at a time, or ARBUSK_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}" "${ARM64_PACKAGES[@]}"

jobs="${ARBUSK_JOBS:-$(nproc)}"
# The release preset first: the others compare their sweeps with its outputs.
for preset in release sanitize windows fuzz aarch64 aarch64-sanitize emulated; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
  ctest --preset "$preset" --parallel "$jobs"
done
# Octave on arm64, under emulation, in a Debian root of its own.
scripts/test_arm64_octave.sh
# Every platform's plug-ins and the help files in one folder, which Octave
# then uses as a user would.
rm -rf build/plugins
cmake --install build/release
cmake --install build/windows
for file in Vexlen Tornquil; do
  for suffix in .mexw64 .mexa64 .mex .m; do
    [[ -f "build/plugins/$file$suffix" ]] || { echo "build/plugins/$file$suffix is missing" >&2; exit 1; }
  done
done
octave-cli --no-gui --no-history --norc --quiet --no-window-system --eval "
  addpath('$PWD/build/plugins');
  assert(strcmp(which('Vexlen'), '$PWD/build/plugins/Vexlen.mex'));
  assert(Vexlen([3 4; 6 8], 2), [5; 10]);
  [n, d] = Tornquil(1, 2, [1 0 2 3; 0 1 2 -1], [1; 1], 100, 2, 0);
  assert([n, d], [1, 2]);
  assert(! isempty(strfind(evalc('help Tornquil'), 'Tornquil')));"

# The release files in build/packages: the Octave package and one archive
# per platform (each was checked by its preset's tests).
rm -rf build/packages
cpack --preset release
cpack --preset windows
cpack --preset aarch64
rm -rf build/packages/_CPack_Packages
cp build/release/arbusk-*.tar.gz build/packages/

# The demonstration as a new user meets it: in a home folder without
# Octave's folders, its output holds no error line and ends with its own
# last line.
demo_home="$(mktemp -d)"
demo_log="build/demo.log"
HOME="$demo_home" scripts/demo.sh >"$demo_log" 2>&1 || { cat "$demo_log"; rm -rf "$demo_home"; exit 1; }
rm -rf "$demo_home"
if grep -n '^error:' "$demo_log"; then
  echo "scripts/demo.sh printed an error line (above); its output is in $demo_log" >&2
  exit 1
fi
if ! tail -n 1 "$demo_log" | grep -q '^the best pair is Pool column'; then
  echo "scripts/demo.sh does not end with its own last line: $(tail -n 1 "$demo_log")" >&2
  exit 1
fi
echo "The demonstration ran cleanly."

echo "The plug-ins of every platform are in build/plugins; the Octave package and the archives in build/packages:"
ls build/packages
echo "All tests passed."
