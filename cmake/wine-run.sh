#!/usr/bin/env bash
# wine-run.sh <wine loader> <runtime DLL folders, ':'-separated> <program.exe> [args...]
# Runs a Windows test program unattended under Wine, in a prefix of its own.
set -euo pipefail
wine="$1"
runtime="$2"
shift 2
export WINEPREFIX="${ARBUSK_WINEPREFIX:-${TMPDIR:-/tmp}/arbusk-wine-$(id -u)}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
winepath=""
IFS=: read -r -a folders <<<"$runtime"
for folder in "${folders[@]}"; do
  winepath+="${winepath:+;}Z:${folder//\//\\}"
done
export WINEPATH="$winepath"
mkdir -p "$WINEPREFIX"
exec timeout 600 "$wine" "$@"
