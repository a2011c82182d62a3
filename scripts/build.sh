#!/usr/bin/env bash
# Configures and builds one build type into build/<type>.
#   scripts/build.sh [default|asan|tsan|fuzz] [ninja targets...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
type=${1:-default}; shift || true
extra=()
case "$type" in
  default) bt=Default ;;
  asan) bt=Asan ;;
  tsan) bt=Tsan ;;
  fuzz) bt=Fuzz; extra=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
        bash "$root/scripts/deps.sh" clang libclang-rt-14-dev ;;
  *) echo "unknown build type: $type" >&2; exit 2 ;;
esac
dir="$root/build/$type"
# Paths under the clone are hashed relative to it, so that a clone in another folder (CI's)
# reuses what a build of the same code left in the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=$bt "${extra[@]}"
fi
cmake --build "$dir" -- "$@"
