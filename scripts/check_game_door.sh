#!/usr/bin/env bash
# The game reaches the engine through game/ksl/ only: no file under game/ outside game/ksl/
# includes a header of runner/ or platform/. Prints every such include and fails when there is
# one; what the game needs of the engine goes into game/ksl/ once.
#   scripts/check_game_door.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](runner|platform)/' game \
            --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.inc' | grep -v '^game/ksl/' || true)
if [[ -n "$found" ]]; then
    echo "$found"
    echo "game files that include engine headers: reach the engine through game/ksl/"
    exit 1
fi
echo "game door: no engine include outside game/ksl/"
