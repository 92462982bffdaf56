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
# platform's plug-ins, the help files and the self-check in build/plugins,
# makes the release files in build/packages (scripts/package.sh) and runs
# the demonstration in a new home folder.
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
  assert(! isempty(strfind(evalc('help Tornquil'), 'Tornquil')));
  assert(strcmp(which('arbusk_check'), '$PWD/build/plugins/arbusk_check.m'));
  assert(arbusk_check());"

# The release files in build/packages, each host's built again in a tree of
# its own without the tests (scripts/package.sh); each archive holds exactly
# its host's plug-ins, the help files, the self-check, the readme for users,
# the licence and the changes.
ARBUSK_JOBS="$jobs" scripts/package.sh
version="$(sed -n 's/^project(Arbusk VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
[[ -f "build/packages/arbusk-$version.tar.gz" ]] || { echo "build/packages/arbusk-$version.tar.gz is missing" >&2; exit 1; }
for host in windows-x64:mexw64 linux-x64:mexa64 linux-aarch64:mexa64; do
  name="arbusk-$version-matlab-${host%%:*}"
  suffix="${host##*:}"
  expected="$(printf '%s\n' README.md LICENSE CHANGELOG.md Vexlen.m Tornquil.m arbusk_check.m \
                "Vexlen.$suffix" "Tornquil.$suffix" | sed "s|^|$name/|" | sort)"
  found="$(cmake -E tar tf "build/packages/$name.zip" | sort)"
  if [[ "$found" != "$expected" ]]; then
    echo "build/packages/$name.zip holds:" >&2; echo "$found" >&2
    echo "expected exactly:" >&2; echo "$expected" >&2
    exit 1
  fi
done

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
if ! tail -n 1 "$demo_log" | grep -q '^arbusk_check: all checks passed$'; then
  echo "scripts/demo.sh does not end with its own last line: $(tail -n 1 "$demo_log")" >&2
  exit 1
fi
echo "The demonstration ran cleanly."

echo "The plug-ins of every platform are in build/plugins; the Octave package and the archives in build/packages:"
ls build/packages
echo "All tests passed."
