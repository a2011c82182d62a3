#!/usr/bin/env bash
# Installs what is needed, builds Prismvale (the runner with the game linked into it, its data
# file written beside the program as data.win) and plays it. Without a display, and without
# arguments, it plays the recorded demo (game/data/demo/) over the null platform layers at the
# fixed step, from the warning to "quit game" (exit status 0). The exit status is the game's
# game_end code.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" default Prismvale
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  # The demo's own environment (its seed and the fixed step), where not set already.
  while IFS='=' read -r name value; do
    if [ -n "$name" ] && [ -z "${!name:-}" ]; then export "$name=$value"; fi
  done < "$root/game/data/demo/demo.env"
  if [ $# -eq 0 ]; then set -- -playback "$root/build/default/demo.raw"; fi
fi
exec "$root/build/default/Prismvale" "$@"
