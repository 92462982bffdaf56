#!/usr/bin/env bash
# wine-run.sh <wine loader> <prefix folder> <runtime DLL folders, ':'-separated>
#             <program.exe> [args...]
# Runs a Windows test program unattended under Wine: in a prefix of the build
# tree's own, without a display, with no Mono/Gecko installer prompts, and
# with a time limit.
set -euo pipefail
wine="$1"
export WINEPREFIX="$2"
runtime="$3"
shift 3
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
winepath=""
IFS=: read -r -a folders <<<"$runtime"
for folder in "${folders[@]}"; do
  winepath+="${winepath:+;}Z:${folder//\//\\}"
done
export WINEPATH="$winepath"

# Tests run in parallel: the first one sets the prefix up while the others
# wait for it.
mkdir -p "$WINEPREFIX"
(
  flock 9
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    timeout 300 "$wine" wineboot --init >/dev/null 2>&1 || true
    timeout 120 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
  fi
) 9>"$WINEPREFIX.lock"
exec timeout 600 "$wine" "$@"
