#!/bin/sh
# Compiler launcher: ccache <compiler> <arguments>, with the settings precompiled headers need.
# ccache caches a file compiled against a precompiled header only when told that the header's
# definitions and time macros need not be checked.
# A precompiled header is made from a clean slate: ccache would take the previous one beside the
# output for a precompiled header in use and fold its bytes, which differ from build to build,
# into the key. The header records the files it read by their full paths, so its key keeps the
# folder (no base directory): a checkout in another folder that took it from the cache would
# read each header a second time under the other path. The files compiled against it key on its
# bytes, so they follow it.
ccache=$1
shift
previous=
for argument in "$@"; do
  if [ "$previous" = -o ]; then
    case $argument in *.gch) rm -f "$argument"; CCACHE_BASEDIR=; export CCACHE_BASEDIR ;; esac
  fi
  previous=$argument
done
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime exec "$ccache" "$@"
