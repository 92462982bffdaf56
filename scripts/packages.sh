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
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

# The native build with its tests and benchmarks, and the Octave plug-ins.
BUILD_PACKAGES=(cmake make g++ binutils libgtest-dev libbenchmark-dev octave liboctave-dev)
# The Windows plug-ins and their tests under Wine (GoogleTest from source).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 wine64 googletest)
# The fuzz targets: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
