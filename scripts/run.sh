#!/usr/bin/env bash
# Installs what is needed, builds the runner with the game linked into it (for now the sample
# game of game/data, whose data file is written beside the program as data.win) and plays it
# to its end. Without a display it runs over the null platform layers. The exit status is the
# game's game_end code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" default Prismvale
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fi
exec "$root/build/default/Prismvale" "$@"
