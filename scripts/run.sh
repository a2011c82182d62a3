#!/usr/bin/env bash
# Installs what is needed, builds Prismvale (the runner with the game linked into it, its data
# file written beside the program as data.win) and plays it. Without a display it runs over the
# null platform layers for 600 frames at the fixed step and ends as game_end ends it (exit
# status 0). The exit status is the game's game_end code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" default Prismvale
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  export PRISMVALE_FIXED_STEP=${PRISMVALE_FIXED_STEP:-1} PRISMVALE_MAX_FRAMES=${PRISMVALE_MAX_FRAMES:-600}
fi
exec "$root/build/default/Prismvale" "$@"
