#!/usr/bin/env bash
# Builds the Debian package of qvsettings with CPack:
#
#   scripts/package.sh [BUILD_DIR]
#
# BUILD_DIR (default: build-deb in the tree) is configured for the prefix
# /usr without tests and benchmarks when it is new. A build folder that is
# configured for /usr already (as the one of scripts/build-and-test.sh) is
# used as it is, so nothing built there is built again. The package lands in
# BUILD_DIR/package/; its path is the last line of the output.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-$top/build-deb}

scripts/install-deps.sh

if [ -f "$build/CMakeCache.txt" ]; then
  prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
  if [ "$prefix" != /usr ]; then
    echo "$build is configured for the prefix $prefix; the package needs /usr" >&2
    echo "(cmake -S . -B $build -DCMAKE_INSTALL_PREFIX=/usr, or another build folder)" >&2
    exit 1
  fi
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
fi
log=$build/package.log
if ! { cmake --build "$build" -j"$(nproc)" && rm -rf "$build/package" &&
  (cd "$build" && cpack -G DEB); } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "the package could not be built (in $build)" >&2
  exit 1
fi
deb=$(ls "$build"/package/qvsettings_*.deb)
echo "$deb"
