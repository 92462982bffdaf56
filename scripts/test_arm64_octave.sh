#!/usr/bin/env bash
# GNU Octave on 64-bit ARM, under emulation: an arm64 Debian root in
# build/arm64-root (made once; a marker file says it is complete, so a later
# run in the same tree reuses it), Octave and the build's tools installed in
# it, then inside it the project's own CMake build (preset `arm64-octave`)
# with its Octave tests: the plug-ins' tests, the help files' test blocks,
# the sweep (compared bit for bit with the x86-64 release build's outputs),
# the build script for users and the Octave package (`pkg install`).
#
# The source tree is bound into the root at its own path, so the build tree
# inside the root is this tree's build/arm64-octave. Run as root, after the
# release preset (its sweep outputs are the reference); scripts/test.sh calls
# it. Every mount it makes is undone on every exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${ARM64_PACKAGES[@]}"

tree="$PWD"
root="$tree/build/arm64-root"
marker="$root/.arbusk-root-complete"
jobs=4  # the machine is shared
# What the root needs: Octave with its development files (mkoctfile), and
# the tools of the project's CMake build and of its tests.
root_packages=(octave liboctave-dev make cmake g++ libgtest-dev)

mounts=()
cleanup() {
  local k
  for ((k = ${#mounts[@]} - 1; k >= 0; k--)); do
    umount "${mounts[k]}" 2>/dev/null || umount -l "${mounts[k]}" 2>/dev/null || true
  done
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Mounts left inside the root by a run that was killed: undone first, the
# deepest first, so that nothing below is ever removed through a bound tree.
unmount_leftovers() {
  local target
  while read -r target; do
    umount "$target" 2>/dev/null || umount -l "$target"
  done < <(awk -v root="$root" 'index($2, root "/") == 1 { print $2 }' /proc/self/mounts | sort -r)
}
unmount_leftovers
mount_in_root() {  # mount_in_root <target> <mount arguments>...
  local target="$1"
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# arm64 programs run through qemu, registered with the kernel by
# binfmt-support (the "F" flag keeps the interpreter open, so the root needs
# no copy of it).
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || update-binfmts --import qemu-aarch64
fi
if ! grep -q '^enabled' /proc/sys/fs/binfmt_misc/qemu-aarch64 2>/dev/null; then
  echo "qemu-aarch64 is not registered with binfmt_misc: arm64 programs cannot run" >&2
  exit 1
fi

if [ ! -e "$marker" ]; then
  echo "=== making the arm64 Debian root in $root ==="
  rm -rf --one-file-system "$root"
  mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)"
  [ -n "$mirror" ] || mirror="$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)"
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  debootstrap --arch=arm64 --foreign --variant=minbase bookworm "$root" "$mirror"
  in_root /debootstrap/debootstrap --second-stage
  echo "deb $mirror bookworm main" >"$root/etc/apt/sources.list"
  mount_in_root "$root/proc" -t proc proc
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends "${root_packages[@]}"
  in_root apt-get clean
  umount "$root/proc"
  mounts=()
  touch "$marker"
fi

echo "=== arm64-octave (Octave on arm64, under emulation) ==="
mount_in_root "$root/proc" -t proc proc
mount_in_root "$root/dev" --bind /dev
mount_in_root "$root$tree" --bind "$tree"
in_root uname -m
in_root sh -c "cd '$tree' && cmake --preset arm64-octave && cmake --build --preset arm64-octave --parallel $jobs && ctest --preset arm64-octave --parallel $jobs"
echo "Octave on arm64: all tests passed."
