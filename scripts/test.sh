#!/usr/bin/env bash
# Installs what is needed, builds everything, and runs every test.
#   scripts/test.sh [default|asan|tsan]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
type=${1:-default}
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$type"
cd "$root/build/$type"
if [ "$type" = tsan ]; then
  export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
fi
ctest --output-on-failure -j "$(nproc)"
