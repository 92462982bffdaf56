# Sourced by the project's scripts: makes sure the Debian packages named in
# $@ are installed. As root it installs what is missing; otherwise it prints
# the command to run and stops.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local saved
    saved="$(blas_choices)"
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
    keep_blas_choices "$saved"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

# Installing OpenBLAS (for the benchmarks, which load it on their own) would
# make it the system's BLAS, and so Octave's, in every later run. The system's
# choice is kept as it was; on a machine that had none, the reference BLAS and
# LAPACK stay the choice when they are installed. The alternatives are named
# for the machine's multiarch triplet (x86_64-linux-gnu, aarch64-linux-gnu).
blas_alternatives=(libblas.so.3 liblapack.so.3 libblas.so liblapack.so)
blas_triplet() {
  dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo "$(uname -m)-linux-gnu"
}
blas_choices() {
  local name triplet
  triplet="$(blas_triplet)"
  for name in "${blas_alternatives[@]}"; do
    echo "$name $(update-alternatives --query "$name-$triplet" 2>/dev/null | sed -n 's/^Value: //p')"
  done
}
keep_blas_choices() {
  local name value reference current triplet
  triplet="$(blas_triplet)"
  while read -r name value; do
    case "$name" in
      libblas*) reference="/usr/lib/$triplet/blas/$name" ;;
      *) reference="/usr/lib/$triplet/lapack/$name" ;;
    esac
    [ -n "$value" ] || value="$reference"
    current="$(update-alternatives --query "$name-$triplet" 2>/dev/null | sed -n 's/^Value: //p')"
    if [ -e "$value" ] && [ -n "$current" ] && [ "$current" != "$value" ]; then
      update-alternatives --set "$name-$triplet" "$value" >/dev/null
    fi
  done <<< "$1"
}

# The native build with its tests and benchmarks, and the Octave plug-ins.
# OpenBLAS is the peer the search benchmarks are measured against.
BUILD_PACKAGES=(cmake make g++ binutils libgtest-dev libbenchmark-dev octave liboctave-dev
                libopenblas0-pthread libopenblas-dev)
# The pictures of the benchmark maps (scripts/benchmarks.sh): Octave draws
# them through gnuplot, and its text renderer needs the FreeFont faces.
BENCH_PACKAGES=(gnuplot-nox fonts-freefont-otf)
# The Windows plug-ins and their tests under Wine (GoogleTest from source).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine64 googletest)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# 64-bit ARM: the cross compiler for the aarch64 presets (GoogleTest for the
# target from the googletest sources), qemu to run what it builds (and, as
# qemu-x86_64-static, the native tests on emulated x86-64 processors), and an
# arm64 Debian root (debootstrap) in which Octave runs under emulation;
# binfmt-support registers qemu for arm64 programs.
ARM64_PACKAGES=(g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static binfmt-support
                debootstrap googletest)
