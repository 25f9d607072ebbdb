# Sourced by the build scripts: every compiler call of every build (the
# normal one, the package's, the sanitizer and fuzz builds) goes through
# ccache, with one cache that every clone of the tree shares.
#
#   use_ccache ROOT
#       exports what CMake and ccache read: ccache as the C and C++ compiler
#       launcher of a newly configured build folder (CMake reads
#       CMAKE_<LANG>_COMPILER_LAUNCHER from the environment), the cache
#       folder, and ROOT (the top of the tree being built) as ccache's base
#       folder, so that paths below it are hashed relative to the build
#       folder and a clone in another folder hits what an earlier clone
#       compiled. The build folder itself is not hashed either. Without
#       ccache on the machine the builds go on uncached.
#   ccache_cmake_args
#       the same launcher as CMake arguments, for a build folder configured
#       before (CMake ignores the environment once its cache has a value).
#   ccache_counts
#       "HITS MISSES" of the cache so far (its statistics).
#
# QV_CCACHE=0 turns the cache off. The cache lives in $CCACHE_DIR when it is
# set, else in ~/.cache/ccache; its size (CCACHE_MAXSIZE, default 8G) holds
# the five builds of scripts/build-and-test.sh several times over.

use_ccache() {
  if [ "${QV_CCACHE:-1}" = 0 ] || ! command -v ccache >/dev/null; then
    unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
    return 0
  fi
  export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
  export CCACHE_BASEDIR=$1
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  export CMAKE_C_COMPILER_LAUNCHER=ccache
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
}

ccache_cmake_args() {
  if [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  else
    echo "-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER"
  fi
}

ccache_counts() {
  if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    echo "0 0"
    return 0
  fi
  ccache --print-stats 2>/dev/null | awk -F'\t' '
    $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
    $1 == "cache_miss" { misses += $2 }
    END { print hits + 0, misses + 0 }'
}
