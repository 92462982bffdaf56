#!/usr/bin/env bash
# Makes the release files in build/packages without running any test:
#   arbusk-<version>.tar.gz                    the Octave package
#   arbusk-<version>-matlab-linux-x64.zip      MATLAB on 64-bit Linux
#   arbusk-<version>-matlab-windows-x64.zip    MATLAB on 64-bit Windows
#   arbusk-<version>-matlab-linux-aarch64.zip  MATLAB on 64-bit ARM Linux
# Each host's files are built in a tree of their own (build/package/<host>,
# the presets package-<host>) with the tests and the benchmarks off, so
# neither GoogleTest, Google Benchmark nor OpenBLAS is needed. The build
# logs go to build/package/<host>.log.
#
# Builds run $(nproc) jobs at a time, or ARBUSK_JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# The compilers of each host, Octave's mkoctfile for the package; the
# cross toolchain files also look for Wine and qemu, which run the tests.
ensure_packages cmake make g++ binutils octave liboctave-dev g++-mingw-w64-x86-64 wine64 \
                g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static

jobs="${ARBUSK_JOBS:-$(nproc)}"
rm -rf build/packages
mkdir -p build/package
for host in linux-x64 windows-x64 linux-aarch64; do
  preset="package-$host"
  log="build/package/$host.log"
  echo "Building the release files of $host (log: $log)"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --parallel "$jobs" &&
         cpack --preset "$preset"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "scripts/package.sh: $preset failed; the whole log is $log" >&2
    exit 1
  fi
done
cp build/package/linux-x64/arbusk-*.tar.gz build/packages/
rm -rf build/packages/_CPack_Packages
echo "The release files, in build/packages:"
ls -l build/packages
